#pragma once

#include "Utils/BigUInt.h"
#include "Utils/Hex.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::Hex {

// "0x" optional; an empty rest is zero. Leading zeros are allowed; a value of more than 64
// digits (2^256 or more) gives nothing.
std::optional<BigUInt> toInteger(std::string_view text);
// JSON-RPC quantity: "0x" and no leading zeros ("0x0" for zero).
std::string quantity(const BigUInt& value);
// abiWord of the value's minimal big-endian bytes: left-padded, and past 256 bits its last 32 bytes.
Bytes abiWord(const BigUInt& value);

} // namespace tarnwell::Hex
