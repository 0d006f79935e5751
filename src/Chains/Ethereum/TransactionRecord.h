#pragma once

#include "Chains/Ethereum/Asset.h"
#include "Chains/Ethereum/Network.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// One EVM send of this wallet, as shown in the history and stored in history.json.
struct TransactionRecord {
    enum class Status { pending, confirmed, failed };

    std::string id; // upper-case UUID text
    std::string hash;
    std::string tokenSymbol;
    std::int64_t tokenDecimals = 0;
    std::string amountUnits; // base-10 digits
    std::string recipient;
    EvmNetwork network = EvmNetwork::baseSepolia;
    Status status = Status::pending;
    std::chrono::system_clock::time_point date;

    // A new record with a fresh id; symbol and decimals come from the asset. `amountUnits` is
    // base-10 digits (bigint::toDecimal), so this header needs no big integer.
    static TransactionRecord make(std::string hash, const Asset& asset, std::string amountUnits, std::string recipient,
                                  EvmNetwork network, Status status, std::chrono::system_clock::time_point date);

    // The amount in whole units without symbol; amountUnits unchanged when it is not digits.
    std::string displayAmount() const;
    std::string explorerURL() const;

    bool operator==(const TransactionRecord&) const = default;
};

std::string_view statusText(TransactionRecord::Status status);
std::optional<TransactionRecord::Status> statusFromText(std::string_view text);

// A fresh random (version 4) UUID in upper case.
std::string makeUUID();
bool isUUID(std::string_view text);

// Dates in the wallet's JSON files count seconds from 2001-01-01 00:00:00 UTC, to the
// microsecond (see Utils/ReferenceDate.h); an unreadable value gives the Unix epoch.
double referenceSeconds(std::chrono::system_clock::time_point time);
std::chrono::system_clock::time_point fromReferenceSeconds(double seconds);

} // namespace tarnwell
