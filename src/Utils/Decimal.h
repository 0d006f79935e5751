#pragma once

#include "Utils/BigUInt.h"

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// An exact decimal number: mantissa times ten to the minus scale. Money is multiplied
// and shown in it, never in binary floating point. Arithmetic never cuts digits.
class Decimal {
public:
    Decimal() = default;
    explicit Decimal(const BigUInt& integer) : mantissa_(integer) { }
    Decimal(BigUInt mantissa, unsigned scale);

    // Plain or exponent notation: "-12.50", "3e-7". Nothing for anything else.
    static std::optional<Decimal> parse(std::string_view text);
    // The shortest decimal text that reads back as the same double. Nothing for NaN or infinity.
    static std::optional<Decimal> fromDouble(double value);

    Decimal operator*(const Decimal& other) const;
    // Divides or multiplies by 10^exponent exactly.
    Decimal shiftedLeft(unsigned exponent) const;
    Decimal shiftedRight(unsigned exponent) const;

    bool isZero() const { return mantissa_ == 0; }
    bool isNegative() const { return mantissa_ < 0; }

    // Plain digits, "-" when negative, "." only when a fraction remains; no exponent, no
    // trailing zeros: "1234.5", "0.004", "0".
    std::string toString() const;

    bool operator==(const Decimal& other) const { return compare(other) == 0; }
    std::strong_ordering operator<=>(const Decimal& other) const
    {
        const int c = compare(other);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }

private:
    int compare(const Decimal& other) const;

    BigUInt mantissa_ = 0; // signed despite the alias' name
    unsigned scale_ = 0;
};

} // namespace tarnwell
