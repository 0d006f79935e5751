/*
 * Helpers shared by the TON tests for reading JSON fixtures and getting reference answers from a
 * node script. Both locate files from TARNWELL_TEST_DIR, a macro that must be defined at compile
 * time. runOracle writes the input to a new temporary file, runs oracle.js with the command and
 * that path, collects standard output, removes the file and returns the parsed object. On each
 * error it records a gtest failure and returns null rather than throwing, so callers check
 * is_object first.
 */
#pragma once

// Runs the node oracles of tests/interop/ton on JSON input and reads their JSON answer.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace tarnwell::testing::ton {

inline std::filesystem::path interopDir() { return std::filesystem::path(TARNWELL_TEST_DIR) / "interop" / "ton"; }

// A missing fixture records a failure and gives an empty value; a malformed one throws from
// nlohmann::json::parse.
inline nlohmann::json loadFixture(const std::string& name)
{
    std::ifstream in(std::filesystem::path(TARNWELL_TEST_DIR) / "Chains" / "TON" / "fixtures" / name);
    if (!in) {
        ADD_FAILURE() << "missing fixture " << name;
        return {};
    }
    return nlohmann::json::parse(in);
}

// The oracle's answer; a failed test and a null value when node or its modules are missing.
inline nlohmann::json runOracle(const std::string& command, const nlohmann::json& input)
{
    const auto dir = interopDir();
    // Checks for the installed package before starting node, so a missing install gives one clear
    // failure.
    if (!std::filesystem::exists(dir / "node_modules" / "@ton" / "core")) {
        ADD_FAILURE() << "node modules missing in " << dir << ": run scripts/install-deps (npm ci there)";
        return nullptr;
    }
    // mkstemp rewrites the trailing XXXXXX in place, so the buffer must be writable; the non-const
    // data() of std::string gives that.
    std::string name = (std::filesystem::temp_directory_path() / "tarnwell-ton-oracle-XXXXXX").string();
    char* path = name.data();
    const int fd = mkstemp(path);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create a temporary file";
        return nullptr;
    }
    const std::string text = input.dump();
    // One write must take the whole text; a short write counts as failure and is not retried.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) {
        std::filesystem::remove(path);
        ADD_FAILURE() << "cannot write the oracle input";
        return nullptr;
    }
    // Runs from the interop directory so the relative oracle.js resolves; the directory and file
    // path are single-quoted for the shell.
    const std::string cmd = "cd '" + dir.string() + "' && node oracle.js " + command + " '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string output;
    if (pipe) {
        std::array<char, 4096> buffer{};
        std::size_t n = 0;
        // If popen failed, output stays empty and the parse below reports it.
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
            output.append(buffer.data(), n);
        }
    }
    // pclose, called through reset, waits for node to exit, so the file is removed only after the
    // oracle is done with it.
    pipe.reset();
    std::filesystem::remove(path);
    // The non-throwing parse marks bad output as discarded.
    auto answer = nlohmann::json::parse(output, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        ADD_FAILURE() << "oracle gave no JSON: " << output;
        return nullptr;
    }
    // The oracle reports its own errors as an object with an oracleError text.
    if (answer.contains("oracleError")) {
        ADD_FAILURE() << "oracle failed: " << answer["oracleError"].get<std::string>();
        return nullptr;
    }
    return answer;
}

} // namespace tarnwell::testing::ton
