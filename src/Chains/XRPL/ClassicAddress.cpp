/*
 * Converts between a 20-byte account id and its classic text address, using Base58Check with the
 * ledger's alphabet and a leading type byte. Also derives the id from a 33-byte compressed public
 * key through hash160.
 */
#include "Chains/XRPL/ClassicAddress.h"

#include "Chains/Hd/Base58.h"
#include "Chains/XRPL/XRPLError.h"
#include "Platform/Crypto.h"

#include <algorithm>

namespace tarnwell::xrpl {
namespace {
constexpr std::uint8_t accountIdType = 0x00;
}

std::string encodeClassicAddress(const AccountID& account)
{
    Bytes payload;
    payload.reserve(21);
    // The type byte makes the payload 21 bytes; decoding demands the same byte, so a payload of
    // another type is refused.
    payload.push_back(accountIdType);
    payload.insert(payload.end(), account.begin(), account.end());
    return hd::base58::encodeCheck(payload, hd::base58::rippleAlphabet);
}

std::optional<AccountID> decodeClassicAddress(std::string_view text)
{
    // Longer texts cannot be 25 bytes; refusing them early keeps decoding cheap.
    if (text.size() < 25 || text.size() > 35) return std::nullopt;
    const auto payload = hd::base58::decodeCheck(text, hd::base58::rippleAlphabet);
    // A bad checksum, a payload length other than 21 or another type byte all give nullopt rather
    // than a throw.
    if (!payload || payload->size() != 21 || (*payload)[0] != accountIdType) return std::nullopt;
    AccountID account{};
    // Skips the type byte, copying the remaining 20 bytes into the id.
    std::copy(payload->begin() + 1, payload->end(), account.begin());
    return account;
}

bool isValidClassicAddress(std::string_view text) { return decodeClassicAddress(text).has_value(); }

AccountID accountIdFromPublicKey(ByteView publicKey)
{
    if (publicKey.size() != 33) throw XRPLError("An XRP Ledger account key must be a 33-byte compressed key.");
    // The hash160 digest is copied whole into the 20-byte id.
    const Bytes digest = crypto::hash160(publicKey);
    AccountID account{};
    std::copy(digest.begin(), digest.end(), account.begin());
    return account;
}

} // namespace tarnwell::xrpl
