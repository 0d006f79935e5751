/*
 * Turns plain decimal text and currency codes into the XRP Ledger's amount forms, and writes
 * amounts in its 8-byte native and 48-byte issued binary layouts. parseIssuedValue strips zeros
 * and scales the significant digits into a 16-digit mantissa. It checks the exponent range only
 * after that scaling. currencyFromCode accepts either a three-character code or 40 hex digits.
 * Each encoder checks its range first, then writes one big-endian word with flag bits; the issued
 * encoder then appends the currency and issuer bytes.
 */
#include "Chains/XRPL/Amount.h"

#include "Chains/XRPL/XRPLError.h"

#include <string>

namespace tarnwell::xrpl {
namespace {
constexpr std::uint64_t minMantissa = 1'000'000'000'000'000ull; // 10^15
constexpr std::uint64_t maxMantissa = 9'999'999'999'999'999ull; // 10^16 - 1
constexpr int minExponent = -96;
constexpr int maxExponent = 80;
constexpr std::size_t maxSignificantDigits = 16;

// Writes all 8 bytes, most significant first; 0x0102 gives six zero bytes, then 01, then 02.
void appendBigEndian(Bytes& out, std::uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Accepts a hex digit of either case; -1 for any other character, which the caller takes as a
// refusal of the whole code.
int hexNibble(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

IssuedValueResult parseIssuedValue(std::string_view text)
{
    IssuedValueResult result;
    // Without a point, find gives npos and substr(0, npos) keeps all the text, so "42" reads as
    // whole "42" with an empty fraction.
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    auto digitsOnly = [](std::string_view s) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    // "" and "." are malformed, as are "-1" and "1.2.3" (the second point lands in the fraction
    // and fails the digit test); ".5" and "5." are accepted.
    if ((whole.empty() && fraction.empty()) || !digitsOnly(whole) || !digitsOnly(fraction)) return result;

    // All digits as one integer times 10^exponent, then without leading and trailing zeros.
    std::string digits;
    digits.reserve(whole.size() + fraction.size());
    digits.append(whole).append(fraction);
    // Each fractional digit lowers the exponent by one: "12.5" becomes the digits "125" with
    // exponent -1.
    long long exponent = -static_cast<long long>(fraction.size());
    const auto first = digits.find_first_not_of('0');
    // Any run of zeros ("0", "000.00") is the zero value and skips the range check.
    if (first == std::string::npos) {
        result.value = IssuedValue{};
        return result;
    }
    const auto last = digits.find_last_not_of('0');
    // Trailing zeros move into the exponent: for "1000", last is 0, so the exponent becomes 0 + 3
    // and the significant digits are "1".
    exponent += static_cast<long long>(digits.size() - 1 - last);
    const std::string significant = digits.substr(first, last - first + 1);
    // Only significant digits count, so "0.001" passes; 17 such digits are refused rather than
    // rounded.
    if (significant.size() > maxSignificantDigits) {
        result.problem = IssuedValueProblem::tooPrecise;
        return result;
    }

    // At most 16 digits stay below 10^16 and cannot overflow. For "12.5", 125 is scaled by 10^13
    // to 1250000000000000, and the exponent goes from -1 to -14.
    std::uint64_t mantissa = 0;
    for (char c : significant) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    while (mantissa < minMantissa) {
        mantissa *= 10;
        --exponent;
    }
    // The check follows the scaling because the scaling lowers the exponent; a value needing an
    // exponent below -96 after scaling is out of range.
    if (exponent < minExponent || exponent > maxExponent) {
        result.problem = IssuedValueProblem::outOfRange;
        return result;
    }
    result.value = IssuedValue{mantissa, static_cast<int>(exponent)};
    return result;
}

std::optional<Currency> currencyFromCode(std::string_view code)
{
    Currency currency{};
    // The three characters go into bytes 12 to 14 of an otherwise zero code.
    if (code.size() == 3) {
        if (code == "XRP") return std::nullopt; // reserved for the native coin
        for (std::size_t i = 0; i < 3; ++i) {
            const char c = code[i];
            const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            if (!allowed) return std::nullopt;
            currency[12 + i] = static_cast<std::uint8_t>(c);
        }
        return currency;
    }
    if (code.size() != 40) return std::nullopt;
    for (std::size_t i = 0; i < 20; ++i) {
        const int high = hexNibble(code[2 * i]);
        const int low = hexNibble(code[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        currency[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    // A first byte of zero marks the standard three-letter layout; all zeros would read as XRP.
    bool allZero = true;
    // Only the all-zero code is refused here; a 40-digit code with a zero first byte but other
    // bytes set is kept as given.
    for (auto b : currency) allZero = allZero && b == 0;
    if (allZero) return std::nullopt;
    return currency;
}

Bytes encodeXrpAmount(std::uint64_t drops)
{
    // 10^17 is below 2^57, so the drops never reach bit 62 or 63, which hold the flags.
    if (drops > maxDrops) throw XRPLError("The XRP amount is more than the XRP Ledger allows.");
    Bytes out;
    out.reserve(8);
    // Bit 62 set marks the amount as positive; bit 63 stays clear, which marks it as XRP rather
    // than an issued amount.
    appendBigEndian(out, drops | 0x4000'0000'0000'0000ull);
    return out;
}

Bytes encodeIssuedAmount(const IssuedAmount& amount)
{
    const IssuedValue& value = amount.value;
    std::uint64_t word = 0x8000'0000'0000'0000ull; // not XRP
    // Zero sets only the not-XRP bit: there is no positive bit, exponent or mantissa.
    if (!value.isZero()) {
        if (value.mantissa < minMantissa || value.mantissa > maxMantissa || value.exponent < minExponent
            || value.exponent > maxExponent)
            throw XRPLError("The amount is not in the XRP Ledger's normal form.");
        word |= 0x4000'0000'0000'0000ull; // positive
        // The exponent is offset by 97, so -96..80 maps to 1..177 in bits 54 to 61; -14 is stored
        // as 83. The mantissa stays below 10^16 < 2^54, so it fits the low 54 bits.
        word |= static_cast<std::uint64_t>(value.exponent + 97) << 54;
        word |= value.mantissa;
    }
    Bytes out;
    out.reserve(48);
    appendBigEndian(out, word);
    // 8 + 20 + 20 bytes gives the 48 that were reserved.
    out.insert(out.end(), amount.currency.begin(), amount.currency.end());
    out.insert(out.end(), amount.issuer.begin(), amount.issuer.end());
    return out;
}

} // namespace tarnwell::xrpl
