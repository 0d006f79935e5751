/*
 * Holds a signed decimal as an integer mantissa and a count of fractional digits, so 12.50 is
 * mantissa 1250 at scale 2. parse reads an optional sign, digits with an optional point, and an
 * optional exponent into that form. fromDouble goes through the shortest text of a double.
 * Multiplication, shifts by powers of ten, comparison and printing all work on mantissa and scale,
 * with no rounding.
 */
#include "Utils/Decimal.h"

#include <charconv>
#include <cmath>

namespace tarnwell {

Decimal::Decimal(BigUInt mantissa, unsigned scale) : mantissa_(std::move(mantissa)), scale_(scale) { }

std::optional<Decimal> Decimal::parse(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::string_view exponentText;
    // The exponent part is split off first, and an 'e' with nothing after it is refused.
    if (const auto e = text.find_first_of("eE"); e != std::string_view::npos) {
        exponentText = text.substr(e + 1);
        text = text.substr(0, e);
        if (exponentText.empty()) return std::nullopt;
    }
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // Either side of the point may be empty, so ".5" and "5." parse but "." does not. The digits
    // are joined, so "12.50" gives mantissa 1250.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    std::string digits(whole);
    digits += fraction;
    auto mantissa = bigint::parseDecimal(digits);
    if (!mantissa) return std::nullopt;

    long long exponent = 0;
    if (!exponentText.empty()) {
        std::string_view e = exponentText;
        bool negativeExponent = false;
        if (e[0] == '-' || e[0] == '+') {
            negativeExponent = e[0] == '-';
            e.remove_prefix(1);
        }
        // At most four exponent digits are allowed after the sign, which keeps the exponent within
        // ±9999 and bounds the later pow10.
        if (e.empty() || e.size() > 4) return std::nullopt;
        auto [end, error] = std::from_chars(e.data(), e.data() + e.size(), exponent);
        if (error != std::errc{} || end != e.data() + e.size()) return std::nullopt;
        if (negativeExponent) exponent = -exponent;
    }
    // The scale is the fraction length minus the exponent. "1.25e1" gives 2−1 = 1, which is 125 at
    // scale 1. "3e2" gives −2, so the mantissa is multiplied by 100 and the scale becomes 0.
    long long scale = static_cast<long long>(fraction.size()) - exponent;
    // The sign goes on the mantissa, since the scale is unsigned.
    if (negative) *mantissa = -*mantissa;
    if (scale >= 0) return Decimal(std::move(*mantissa), static_cast<unsigned>(scale));
    return Decimal(*mantissa * bigint::pow10(static_cast<unsigned>(-scale)), 0);
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    char buffer[64];
    // to_chars without a format gives the shortest text that reads back as the same double, and
    // that text may use an exponent such as "1e+20", which parse accepts.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc{}) return std::nullopt;
    return parse(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

Decimal Decimal::operator*(const Decimal& other) const
{
    // Scales add: 1.5 × 0.25 is 15 at scale 1 times 25 at scale 2, giving 375 at scale 3, which is
    // 0.375.
    return Decimal(mantissa_ * other.mantissa_, scale_ + other.scale_);
}

Decimal Decimal::shiftedLeft(unsigned exponent) const
{
    // Shifting left lowers the scale first and grows the mantissa only once the scale reaches
    // zero. For example, 1.25 shifted left by 3 gives 125 × 10 at scale 0, which is 1250.
    if (exponent <= scale_) return Decimal(mantissa_, scale_ - exponent);
    return Decimal(mantissa_ * bigint::pow10(exponent - scale_), 0);
}

// Dividing by 10^exponent only raises the scale; the mantissa stays the same.
Decimal Decimal::shiftedRight(unsigned exponent) const { return Decimal(mantissa_, scale_ + exponent); }

int Decimal::compare(const Decimal& other) const
{
    // Bring both to the larger scale.
    const BigUInt a = scale_ >= other.scale_ ? mantissa_ : mantissa_ * bigint::pow10(other.scale_ - scale_);
    const BigUInt b = other.scale_ >= scale_ ? other.mantissa_ : other.mantissa_ * bigint::pow10(scale_ - other.scale_);
    // Equal values at different scales compare equal: 1.5 and 1.50 both become 150 at scale 2.
    return a < b ? -1 : a > b ? 1 : 0;
}

std::string Decimal::toString() const
{
    const bool negative = mantissa_ < 0;
    std::string digits = bigint::toDecimal(negative ? BigUInt(-mantissa_) : mantissa_);
    std::string out;
    if (scale_ == 0) {
        out = digits;
    } else {
        // Zeros are padded in front so at least one whole digit remains: 5 at scale 3 becomes
        // "0005" and prints as 0.005. Trailing fraction zeros are then dropped, so 1250 at scale 2
        // prints as 12.5.
        if (digits.size() <= scale_) digits.insert(0, scale_ - digits.size() + 1, '0');
        std::string whole = digits.substr(0, digits.size() - scale_);
        std::string fraction = digits.substr(digits.size() - scale_);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        out = fraction.empty() ? whole : whole + "." + fraction;
    }
    if (negative && out != "0") out = "-" + out;
    return out;
}

} // namespace tarnwell
