#pragma once

#include "Chains/XRPL/ClassicAddress.h"
#include "Platform/SecureBytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwell::xrpl {

// The ledger caps XRP at 100 billion, i.e. 10^17 drops.
inline constexpr std::uint64_t maxDrops = 100'000'000'000'000'000ull;

// A 160-bit currency code.
using Currency = std::array<std::uint8_t, 20>;

// An issued-currency value in the ledger's normal form: mantissa in [10^15, 10^16)
// and exponent in [-96, 80], or zero.
struct IssuedValue {
    std::uint64_t mantissa = 0; // 0 only for zero
    int exponent = 0;
    bool isZero() const noexcept { return mantissa == 0; }
    bool operator==(const IssuedValue&) const = default;
};

enum class IssuedValueProblem {
    malformed,  // not plain decimal digits with at most one point
    tooPrecise, // more than 16 significant digits: the ledger would have to round
    outOfRange, // exponent outside what the ledger can store
};

struct IssuedValueResult {
    std::optional<IssuedValue> value;
    IssuedValueProblem problem = IssuedValueProblem::malformed; // meaningful when value is empty
};

// Reads plain non-negative decimal text ("12.5", "0.001", "1000000000"); no sign, no
// exponent, no blanks. Never rounds.
IssuedValueResult parseIssuedValue(std::string_view text);

// An issued-currency amount: value, currency and issuing account.
struct IssuedAmount {
    IssuedValue value;
    Currency currency{};
    AccountID issuer{};
    bool operator==(const IssuedAmount&) const = default;
};

// A three-character ISO-style code ("USD", not "XRP") or 40 hex digits of either case.
std::optional<Currency> currencyFromCode(std::string_view code);

// 8 bytes: positive bit and the drops. Throws XRPLError above maxDrops.
Bytes encodeXrpAmount(std::uint64_t drops);
// 48 bytes: value, currency, issuer.
Bytes encodeIssuedAmount(const IssuedAmount& amount);

} // namespace tarnwell::xrpl
