/*
 * Maps between secp256k1 public keys, 21-byte Tron account ids and their Base58Check text;
 * decoding checks the checksum, the length and the prefix.
 */
#include "Chains/Tron/Address.h"

#include "Chains/Hd/Base58.h"
#include "Chains/Hd/Secp256k1.h"
#include "Platform/Crypto.h"

#include <algorithm>

namespace tarnwell::tron {

Bytes addressFromPublicKey(ByteView publicKey)
{
    const Bytes uncompressed = hd::secp256k1::serializePublicKey(publicKey, false);
    const Bytes hash = crypto::keccak256(ByteView(uncompressed).subspan(1));
    // All 21 bytes start as the prefix, then bytes 1 to 20 are overwritten by hash bytes 12 to 31,
    // so only byte 0 keeps 0x41.
    Bytes address(addressLength, addressPrefix);
    std::copy(hash.end() - 20, hash.end(), address.begin() + 1);
    return address;
}

std::string encodeAddress(ByteView address) { return hd::base58::encodeCheck(address); }

std::optional<Bytes> decodeAddress(std::string_view text)
{
    auto payload = hd::base58::decodeCheck(text);
    if (!payload || payload->size() != addressLength || payload->front() != addressPrefix) return std::nullopt;
    return payload;
}

bool isValidAddress(std::string_view text) { return decodeAddress(text).has_value(); }

} // namespace tarnwell::tron
