/*
 * Loads the Solana reference vectors from the test data folder once, on the first call, and gives
 * every caller the same parsed JSON; a missing file throws.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <string>

namespace tarnwell::testing {

// Vectors computed once with @solana/web3.js and @solana/spl-token
// (tests/interop/solana/make-fixtures.mjs).
inline const nlohmann::json& solanaFixtures()
{
    static const nlohmann::json fixtures = [] {
        std::ifstream in(std::string(TARNWELL_TEST_DIR) + "/Chains/Solana/fixtures/web3.json");
        if (!in) throw std::runtime_error("missing tests/Chains/Solana/fixtures/web3.json");
        return nlohmann::json::parse(in);
    }();
    return fixtures;
}

} // namespace tarnwell::testing
