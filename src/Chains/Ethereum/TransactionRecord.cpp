/*
 * Builds and presents the history entries of EVM sends. make() fills a record from an asset plus a
 * fresh UUID, and displayAmount() and explorerURL() render it. The free functions convert status
 * values, UUIDs and reference-second dates to and from the text and number forms used when the
 * history is stored.
 */
#include "Chains/Ethereum/TransactionRecord.h"

#include "Models/TokenAmount.h"
#include "Platform/Random.h"
#include "Utils/Hex.h"
#include "Utils/ReferenceDate.h"

#include <cmath>

namespace tarnwell {
TransactionRecord TransactionRecord::make(std::string hash, const Asset& asset, std::string amountUnits,
                                          std::string recipient, EvmNetwork network, Status status,
                                          std::chrono::system_clock::time_point date)
{
    TransactionRecord record;
    record.id = makeUUID();
    record.hash = std::move(hash);
    // The symbol is asked for the given network, while decimals are taken from the asset with no
    // network argument.
    record.tokenSymbol = asset.symbol(network);
    record.tokenDecimals = asset.decimals();
    record.amountUnits = std::move(amountUnits);
    record.recipient = std::move(recipient);
    record.network = network;
    record.status = status;
    record.date = ReferenceDate::toMicroseconds(date); // what the file keeps
    return record;
}

std::string TransactionRecord::displayAmount() const
{
    // parseDecimal yields nothing for text that is not base-10 digits. In that case, or when
    // decimals are negative or above 255, the raw text is returned instead of throwing. The range
    // check also makes the cast to unsigned exact.
    const auto units = bigint::parseDecimal(amountUnits);
    // A damaged file may carry any number; no real token has more than 77 decimals.
    if (!units || tokenDecimals < 0 || tokenDecimals > 255) return amountUnits;
    return TokenAmount::format(*units, static_cast<unsigned>(tokenDecimals));
}

std::string TransactionRecord::explorerURL() const { return explorerTxURL(network, hash); }

std::string_view statusText(TransactionRecord::Status status)
{
    switch (status) {
    case TransactionRecord::Status::pending: return "pending";
    case TransactionRecord::Status::confirmed: return "confirmed";
    case TransactionRecord::Status::failed: return "failed";
    }
    // Reached only for a value outside the three enumerators, for example one cast from a stored
    // integer, and such a value reads as pending.
    return "pending";
}

// This is an exact, case-sensitive match of the strings statusText produces. Anything else, such
// as "Pending", gives nullopt and leaves the decision to the caller.
std::optional<TransactionRecord::Status> statusFromText(std::string_view text)
{
    if (text == "pending") return TransactionRecord::Status::pending;
    if (text == "confirmed") return TransactionRecord::Status::confirmed;
    if (text == "failed") return TransactionRecord::Status::failed;
    return std::nullopt;
}

std::string makeUUID()
{
    Bytes b = randomBytes(16);
    // Sets the high nibble of byte 6 to 4 (version 4) and the top two bits of byte 8 to binary 10
    // (the RFC 4122 variant), leaving 122 random bits.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    std::string hex = Hex::bare(b);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Splits the hex into groups of 8-4-4-4-12 digits, so byte 6 always prints as the digit 4 at
    // the start of the third group.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-"
         + hex.substr(20);
}

bool isUUID(std::string_view text)
{
    // Checks shape only: 36 characters, dashes at 8, 13, 18 and 23, and hex digits of either case
    // elsewhere. Version and variant bits are not checked.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

double referenceSeconds(std::chrono::system_clock::time_point time) { return ReferenceDate::secondsSince(time); }

std::chrono::system_clock::time_point fromReferenceSeconds(double seconds)
{
    return ReferenceDate::date(seconds).value_or(std::chrono::system_clock::time_point{});
}

} // namespace tarnwell
