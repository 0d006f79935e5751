/*
 * Hands a signed Bitcoin transaction to the node script tests/interop/bitcoin/verify.js and turns
 * its answer into an OracleVerdict. The transaction, each prepared input's prevout script and
 * value, the outputs, the fee and the estimated vsize are written as one JSON file. The script
 * reads that file, and everything it prints to stdout or stderr is collected. The verdict counts
 * as run only when that whole output parses as a JSON object.
 */
#include "fakes/BitcoinOracle.h"

#include "Utils/Hex.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace tarnwell::testing {
namespace {

std::filesystem::path oracleDir() { return std::filesystem::path(TARNWELL_TEST_DIR) / "interop" / "bitcoin"; }

struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};

} // namespace

bool bitcoinOracleInstalled()
{
    return std::filesystem::exists(oracleDir() / "node_modules" / "bitcoinjs-lib")
        && std::filesystem::exists(oracleDir() / "node_modules" / "tiny-secp256k1");
}

OracleVerdict verifyWithBitcoinJs(const btc::Transaction& signedTx, const btc::Psbt& prepared)
{
    OracleVerdict verdict;
    if (!bitcoinOracleInstalled()) {
        verdict.output = "bitcoinjs-lib is not installed: run scripts/install-deps (npm ci in tests/interop/bitcoin)";
        return verdict;
    }
    nlohmann::json input;
    input["tx"] = Hex::bare(signedTx.serialize());
    input["prevouts"] = nlohmann::json::array();
    for (const auto& in : prepared.inputs)
        input["prevouts"].push_back(
            {{"script", Hex::bare(in.witnessUtxo.scriptPubKey)}, {"value", in.witnessUtxo.value}});
    input["outputs"] = nlohmann::json::array();
    for (const auto& out : prepared.unsignedTx.outputs)
        input["outputs"].push_back({{"script", Hex::bare(out.scriptPubKey)}, {"value", out.value}});
    input["fee"] = prepared.fee();
    input["vsize"] = prepared.estimatedVsize;

    // The process id and the first 16 characters of the txid go into the name, so suites running
    // side by side, or several transactions in one run, each get their own file.
    std::filesystem::path file =
        std::filesystem::temp_directory_path()
        / ("tarnwell-btc-oracle-" + std::to_string(::getpid()) + "-" + signedTx.txid().substr(0, 16) + ".json");
    {
        std::ofstream out(file);
        out << input.dump();
    }
    // stderr is merged into the pipe so a crash or a missing module in node lands in
    // verdict.output, where the failing test prints it.
    std::string command = "node '" + (oracleDir() / "verify.js").string() + "' '" + file.string() + "' 2>&1";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    if (!pipe) {
        verdict.output = "could not start node";
        std::filesystem::remove(file);
        return verdict;
    }
    std::array<char, 512> buffer{};
    for (;;) {
        std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get());
        if (n > 0) {
            verdict.output.append(buffer.data(), n);
            continue;
        }
        // A read cut short by a signal is retried after clearing the error flag; any other error
        // or end of file ends the reading.
        if (std::ferror(pipe.get()) && errno == EINTR) {
            std::clearerr(pipe.get());
            continue;
        }
        break;
    }
    int status = pclose(pipe.release());
    // With TARNWELL_ORACLE_DEBUG set, the input file is kept and the command and exit status are
    // printed, so the script can be rerun by hand.
    if (std::getenv("TARNWELL_ORACLE_DEBUG"))
        fprintf(stderr, "oracle: %s -> %d\n", command.c_str(), status);
    else
        std::filesystem::remove(file);
    // The non-throwing parse gives a discarded value on bad text instead of throwing.
    auto line = nlohmann::json::parse(verdict.output, nullptr, false);
    if (line.is_discarded() || !line.is_object()) {
        verdict.output = "node did not answer as expected: " + verdict.output;
        return verdict;
    }
    verdict.ran = true;
    // A JSON object without an "ok" field reads as a failed check.
    verdict.ok = line.value("ok", false);
    return verdict;
}

} // namespace tarnwell::testing
