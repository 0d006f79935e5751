/*
 * Converts between decimal amount text and integer base units scaled by 10^decimals. parse checks
 * and pads the text, then combines the whole and fraction parts. format splits a value by the same
 * power of ten and trims the fraction.
 */
#include "Models/TokenAmount.h"

#include "Utils/Text.h"

namespace tarnwell::TokenAmount {

std::optional<BigUInt> parse(std::string_view input, unsigned decimals)
{
    std::string text(text::trimWhitespaceAndNewlines(input));
    // Every comma becomes a dot, so "1,000.5" turns into "1.000.5" and is refused at the
    // second-dot check.
    for (char& c : text)
        if (c == ',') c = '.';
    if (text.empty() || text == ".") return std::nullopt;
    const auto dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (fraction.find('.') != std::string::npos) return std::nullopt;
    auto digitsOnly = [](const std::string& s) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (!digitsOnly(whole) || !digitsOnly(fraction)) return std::nullopt;
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (fraction.size() > decimals) return std::nullopt;
    // A text such as ".25" has no whole part; it counts as zero, so with 2 decimals it gives 25.
    if (whole.empty()) whole = "0";
    // Right-pads the fraction to exactly `decimals` digits: "1,5" with 6 decimals gives fraction
    // "500000" and a result of 1 * 10^6 + 500000 = 1500000.
    fraction.append(decimals - fraction.size(), '0');
    const BigUInt wholeValue = *bigint::parseDecimal(whole);
    // With 0 decimals the fraction is empty here and adds nothing.
    const BigUInt fractionValue = fraction.empty() ? BigUInt(0) : *bigint::parseDecimal(fraction);
    return wholeValue * bigint::pow10(decimals) + fractionValue;
}

std::string format(const BigUInt& value, unsigned decimals, std::optional<unsigned> maxFractionDigits)
{
    const BigUInt unit = bigint::pow10(decimals);
    const BigUInt whole = value / unit;
    std::string fraction = decimals == 0 ? std::string() : bigint::toDecimal(value % unit);
    // A remainder with fewer digits than `decimals` gets leading zeros: 5 with 3 decimals becomes
    // "005".
    if (fraction.size() < decimals) fraction.insert(0, decimals - fraction.size(), '0');
    // The fraction is cut before trailing zeros are stripped. Value 5 with 6 decimals and a limit
    // of 4 goes from "000005" to "0000" to "", giving "0".
    if (maxFractionDigits && fraction.size() > *maxFractionDigits) fraction.resize(*maxFractionDigits);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string out = bigint::toDecimal(whole);
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

std::string formatWei(const BigUInt& value, unsigned maxFractionDigits) { return format(value, 18, maxFractionDigits); }

} // namespace tarnwell::TokenAmount
