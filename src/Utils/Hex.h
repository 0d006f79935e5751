#pragma once

#include "Platform/SecureBytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::Hex {

// "0x" (lower-case x only) is optional; an odd length gets a leading 0; "" and "0x" give no bytes.
std::optional<Bytes> data(std::string_view text);
// Hex digits of a 256-bit value, the widest integer a chain answer holds.
inline constexpr std::size_t maxQuantityDigits = 64;
// "0x" and two lower-case digits per byte.
std::string string(ByteView bytes);
// Lower-case hex without prefix (no "0x"), for chain layers that want bare hex.
std::string bare(ByteView bytes);
// 32-byte ABI word: shorter input left-padded, longer keeps its last 32 bytes.
Bytes abiWord(ByteView bytes);
// The integer forms (quantities, ABI words of a number) are in Utils/HexQuantity.h, so that
// text and byte users do not compile the big-number library.

} // namespace tarnwell::Hex
