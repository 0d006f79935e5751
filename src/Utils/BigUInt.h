#pragma once

#include "Platform/SecureBytes.h"

#include <boost/multiprecision/cpp_int.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// Arbitrary-precision amounts, fees and chain ids. Never negative in this program.
// Never build one from text with the library's constructor: it reads a leading 0 as octal.
using BigUInt = boost::multiprecision::cpp_int;

namespace bigint {

// ASCII decimal digits only, at least one; leading zeros allowed.
std::optional<BigUInt> parseDecimal(std::string_view digits);
// Hex digits of either case, no prefix; empty text is zero.
std::optional<BigUInt> parseHex(std::string_view digits);
std::string toDecimal(const BigUInt& value);
// Lower-case base 16, no prefix, no leading zeros ("0" for zero).
std::string toHex(const BigUInt& value);
// Minimal big-endian bytes; zero gives no bytes.
Bytes toBigEndian(const BigUInt& value);
// Exactly `width` bytes, left-padded; throws std::overflow_error when the value does not fit.
Bytes toBigEndian(const BigUInt& value, std::size_t width);
BigUInt fromBigEndian(ByteView bytes);
BigUInt pow10(unsigned exponent);

} // namespace bigint
} // namespace tarnwell
