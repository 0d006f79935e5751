#pragma once

// Runs tronweb (tests/interop/tron, pinned by its lockfile) on a transaction in the HTTP
// API's JSON form, offline, and returns what it rebuilt. Shared by the Tron test targets.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>

namespace tarnwell::testing::tronweb {

inline std::filesystem::path folder() { return std::filesystem::path(TARNWELL_TEST_DIR) / "interop" / "tron"; }

// Empty when tronweb can run; otherwise why not, for the test's failure message.
inline std::string unavailableReason()
{
    if (!std::filesystem::exists(folder() / "node_modules" / "tronweb" / "package.json"))
        return "tronweb is not installed: run scripts/install-deps (npm ci in tests/interop/tron)";
    return {};
}

struct Result {
    std::string rawDataHex;
    std::string txID;
    std::vector<std::string> signers; // Base58Check addresses recovered from the signatures
};

// nullopt with `error` set when node failed or printed something unexpected.
inline std::optional<Result> check(const nlohmann::json& transaction, std::string& error)
{
    std::random_device random;
    const auto input = std::filesystem::temp_directory_path()
                     / ("tarnwell-tron-" + std::to_string(random()) + "-" + std::to_string(random()) + ".json");
    {
        std::ofstream out(input);
        out << transaction.dump();
    }
    const std::string command =
        "cd '" + folder().string() + "' && node check-transaction.js '" + input.string() + "' 2>&1";
    std::string output;
    {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe) {
            error = "could not start node";
            std::filesystem::remove(input);
            return std::nullopt;
        }
        std::array<char, 4096> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
    }
    std::filesystem::remove(input);
    const auto parsed = nlohmann::json::parse(output, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("txID")) {
        error = "tronweb failed: " + output;
        return std::nullopt;
    }
    Result result;
    result.rawDataHex = parsed.at("raw_data_hex").get<std::string>();
    result.txID = parsed.at("txID").get<std::string>();
    for (const auto& signer : parsed.at("signers")) result.signers.push_back(signer.get<std::string>());
    return result;
}

} // namespace tarnwell::testing::tronweb
