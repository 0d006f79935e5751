#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace tarnwell::testing::xrpl {

// The test phrase's account as xrpl derives it (fixtures/test-phrase-account.json).
inline nlohmann::json testPhraseAccount()
{
    std::ifstream in(std::string(TARNWELL_TEST_DIR) + "/Chains/XRPL/fixtures/test-phrase-account.json");
    return nlohmann::json::parse(in);
}

} // namespace tarnwell::testing::xrpl
