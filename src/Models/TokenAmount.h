#pragma once

#include "Utils/BigUInt.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::TokenAmount {

// Decimal text to base units. "," counts as the decimal separator; a fraction longer
// than `decimals` is refused, never shortened. Only ASCII digits are read.
std::optional<BigUInt> parse(std::string_view text, unsigned decimals);

// Base units to decimal text; extra fraction digits past the limit are dropped, not rounded.
std::string format(const BigUInt& value, unsigned decimals, std::optional<unsigned> maxFractionDigits = std::nullopt);
std::string formatWei(const BigUInt& value, unsigned maxFractionDigits);

} // namespace tarnwell::TokenAmount
