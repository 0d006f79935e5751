#pragma once

#include "Platform/SecureBytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::ton {

// A TON account address: workchain and 256-bit account id. Only the basechain (0) and
// the masterchain (-1) are accepted.
struct Address {
    std::int8_t workchain = 0;
    std::array<std::uint8_t, 32> hash{};

    // "0:" and 64 hex digits (either case).
    std::string toRaw() const;
    // 36 bytes (tag, workchain, hash, CRC-16/XMODEM) in Base64, URL-safe or standard,
    // 48 characters without padding.
    std::string toUserFriendly(bool bounceable, bool testOnly, bool urlSafe = true) const;

    bool operator==(const Address&) const = default;
};

// What a parsed text said besides the address itself.
struct ParsedAddress {
    Address address;
    bool userFriendly = false; // false for the raw form
    bool bounceable = true;    // raw forms carry no flags
    bool testOnly = false;
};

// Reads the raw form or a user-friendly form in one Base64 alphabet (URL-safe or
// standard, not mixed), checking tag, workchain and CRC. No trimming.
std::optional<ParsedAddress> parseAddress(std::string_view text);
bool isValidAddress(std::string_view text);

} // namespace tarnwell::ton
