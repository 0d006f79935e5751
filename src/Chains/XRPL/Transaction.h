#pragma once

#include "Chains/XRPL/Amount.h"
#include "Chains/XRPL/ClassicAddress.h"
#include "Chains/XRPL/StObject.h"

#include <cstdint>
#include <variant>

namespace tarnwell::xrpl {

enum class TransactionType : std::uint16_t {
    payment = 0,
    trustSet = 20,
};

// Keeps the line usable by the account's own payments alone (no rippling through it).
inline constexpr std::uint32_t tfSetNoRipple = 0x0002'0000;

// A payment of XRP drops or of an issued currency. No destination tag: zero is a real
// tag to many receivers, so "none" must stay none.
struct Payment {
    AccountID account{};
    AccountID destination{};
    std::variant<std::uint64_t, IssuedAmount> amount = std::uint64_t{0};
    std::uint64_t feeDrops = 0;
    std::uint32_t sequence = 0;
    std::uint32_t lastLedgerSequence = 0;
    std::uint32_t flags = 0;
};

struct TrustSet {
    AccountID account{};
    IssuedAmount limit;
    std::uint64_t feeDrops = 0;
    std::uint32_t sequence = 0;
    std::uint32_t lastLedgerSequence = 0;
    std::uint32_t flags = 0;
};

// The unsigned transaction's fields. Throws XRPLError for amounts the ledger cannot hold.
StObject toStObject(const Payment& payment);
StObject toStObject(const TrustSet& trustSet);

} // namespace tarnwell::xrpl
