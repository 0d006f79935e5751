#pragma once

#include <boost/multiprecision/cpp_dec_float.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// Base-10 arithmetic for fiat prices and values: no binary rounding of money.
using Decimal = boost::multiprecision::cpp_dec_float_50;

namespace decimal {

// Plain decimal text ("12.5", "-0.004", "1e3" is refused); nullopt otherwise.
std::optional<Decimal> parse(std::string_view text);
// The shortest text that reads back as the same double, then as a Decimal (3000.5 stays 3000.5).
Decimal fromDouble(double value);
// Plain text without exponent or trailing zeros ("12.5", "0").
std::string toString(const Decimal& value);

} // namespace decimal
} // namespace tarnwell
