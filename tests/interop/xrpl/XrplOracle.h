#pragma once

// Runs oracle.js (xrpl, ripple-binary-codec, ripple-keypairs) with node for the tests.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace tarnwell::testing::xrpl {

inline std::filesystem::path oracleFolder() { return std::filesystem::path(TARNWELL_TEST_DIR) / "interop" / "xrpl"; }

// One node run for a batch of requests; one answer per request, in order. Throws with a
// readable reason when the modules are missing or node fails.
inline nlohmann::json runOracle(const nlohmann::json& requests)
{
    const auto folder = oracleFolder();
    if (!std::filesystem::exists(folder / "node_modules" / "xrpl" / "package.json"))
        throw std::runtime_error("The xrpl oracle is not installed: run scripts/install-deps (npm ci in "
                                 + folder.string() + ").");
    std::random_device rd;
    const auto input = std::filesystem::temp_directory_path()
                     / ("tarnwell-xrpl-oracle-" + std::to_string(rd()) + "-" + std::to_string(rd()) + ".json");
    {
        std::ofstream out(input);
        out << requests.dump();
    }
    const std::string command = "node \"" + (folder / "oracle.js").string() + "\" < \"" + input.string() + "\"";
    std::string output;
    {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe) throw std::runtime_error("Could not start node.");
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
    }
    std::filesystem::remove(input);
    auto answers = nlohmann::json::parse(output, nullptr, false);
    if (!answers.is_array() || answers.size() != requests.size())
        throw std::runtime_error("The xrpl oracle gave no usable answer.");
    return answers;
}

inline nlohmann::json runOracleOnce(const nlohmann::json& request)
{
    return runOracle(nlohmann::json::array({request}))[0];
}

// What the oracle makes of one of our signed blobs (upper-case hex).
struct BlobVerdict {
    nlohmann::json fields;       // the blob decoded by ripple-binary-codec
    bool signatureValid = false; // ripple-keypairs over the blob's signing data
    std::string signer;          // address of the blob's SigningPubKey
    std::string xrplBlob;        // xrpl signing the same transaction with the test phrase's key
    std::string xrplHash;
    std::string error; // set when the oracle could not read the blob
};

// Decoded fields other than the signature pair.
inline nlohmann::json withoutSignature(nlohmann::json fields)
{
    fields.erase("TxnSignature");
    fields.erase("SigningPubKey");
    return fields;
}

inline BlobVerdict judgeSignedBlob(const std::string& hex)
{
    const auto answer = runOracleOnce({{"op", "judge"}, {"hex", hex}});
    BlobVerdict verdict;
    if (answer.contains("error")) {
        verdict.error = answer["error"].get<std::string>();
        return verdict;
    }
    verdict.fields = answer["json"];
    verdict.signatureValid = answer["valid"].get<bool>();
    verdict.signer = answer["signer"].get<std::string>();
    verdict.xrplBlob = answer["xrplHex"].get<std::string>();
    verdict.xrplHash = answer["xrplHash"].get<std::string>();
    return verdict;
}

} // namespace tarnwell::testing::xrpl
