#pragma once

#include "Platform/SecureBytes.h"
#include "Utils/BigUInt.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::Hex {

// "0x" (lower-case x only) is optional; an odd length gets a leading 0; "" and "0x" give no bytes.
std::optional<Bytes> data(std::string_view text);
// Hex digits of a 256-bit value, the widest integer a chain answer holds.
inline constexpr std::size_t maxQuantityDigits = 64;
// "0x" optional; an empty rest is zero. Leading zeros are allowed; a value of more than 64
// digits (2^256 or more) gives nothing.
std::optional<BigUInt> toInteger(std::string_view text);
// "0x" and two lower-case digits per byte.
std::string string(ByteView bytes);
// Lower-case hex without prefix (no "0x"), for chain layers that want bare hex.
std::string bare(ByteView bytes);
// JSON-RPC quantity: "0x" and no leading zeros ("0x0" for zero).
std::string quantity(const BigUInt& value);
// 32-byte ABI word: shorter input left-padded, longer keeps its last 32 bytes.
Bytes abiWord(ByteView bytes);
Bytes abiWord(const BigUInt& value);

} // namespace tarnwell::Hex
