#pragma once

#include "Platform/SecureBytes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::btc::bech32 {

// BIP-173 (bech32) and BIP-350 (bech32m) checksummed strings.
enum class Encoding { bech32, bech32m };

struct Decoded {
    Encoding encoding;
    std::string hrp;                  // lower case
    std::vector<std::uint8_t> values; // 5-bit groups, checksum removed
};

std::string encode(std::string_view hrp, const std::vector<std::uint8_t>& values, Encoding encoding);
// Any length limit of 90, one case only, valid checksum of either kind.
std::optional<Decoded> decode(std::string_view text);

// Regroups bits; with pad false, leftover bits must be fewer than `from` and zero.
std::optional<std::vector<std::uint8_t>> convertBits(const std::vector<std::uint8_t>& in, int from, int to, bool pad);

struct WitnessProgram {
    int version; // 0 to 16
    Bytes program;
};

// A segwit address for `hrp`: version and program length checked, v0 bech32, v1+ bech32m.
std::optional<WitnessProgram> decodeSegwit(std::string_view hrp, std::string_view text);
std::optional<std::string> encodeSegwit(std::string_view hrp, int version, ByteView program);

} // namespace tarnwell::btc::bech32
