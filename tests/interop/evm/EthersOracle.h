#pragma once

// Runs the ethers decoder of this folder with node. Header-only: the EVM test folders share it.

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace tarnwell::testing {

inline std::filesystem::path evmInteropDir() { return std::filesystem::path(TARNWELL_TEST_DIR) / "interop" / "evm"; }

// Empty when the modules are there; otherwise what to run to get them.
inline std::string evmInteropMissing()
{
    if (std::filesystem::exists(evmInteropDir() / "node_modules" / "ethers")) return {};
    return "node modules missing: run scripts/install-deps (npm ci in tests/interop/evm)";
}

// The decoded fields of a signed transaction ("0x" hex). Throws with node's output on failure.
inline nlohmann::json ethersDecode(const std::string& rawHex)
{
    for (char c : rawHex)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != 'x') throw std::invalid_argument("not hex");
    const std::string command = "node '" + (evmInteropDir() / "decode.js").string() + "' " + rawHex + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) throw std::runtime_error("cannot start node");
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) output.append(buffer.data(), n);
    auto parsed = nlohmann::json::parse(output, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) throw std::runtime_error("ethers failed: " + output);
    return parsed;
}

} // namespace tarnwell::testing
