/*
 * Turns a transaction's fields into a signed blob, its upper-case hex and its id. signTransaction
 * first sets the public key, so the signed data covers it. It then hashes the signing-only
 * serialization, which leaves TxnSignature out, with the first half of SHA-512, signs that digest
 * and adds the signature. The full serialization becomes the blob, and the id is the same
 * half-hash of the blob under the id prefix.
 */
#include "Chains/XRPL/Signer.h"

#include "Chains/Hd/Secp256k1.h"
#include "Chains/XRPL/XRPLError.h"
#include "Platform/Crypto.h"

#include <algorithm>

namespace tarnwell::xrpl {
namespace {
Bytes prefixed(std::uint32_t prefix, ByteView body)
{
    Bytes out(4 + body.size());
    // Writes the prefix big-endian: i = 0 takes bits 24 to 31, and i = 3 takes bits 0 to 7.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(prefix >> (24 - 8 * i));
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

std::string upperHex(ByteView bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        // High nibble first, so the byte 0x3A gives "3A".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}
} // namespace

Bytes sha512Half(ByteView data)
{
    Bytes digest = crypto::sha512(data);
    digest.resize(32);
    return digest;
}

Bytes signingData(const StObject& transaction) { return prefixed(signingPrefix, transaction.serialize(true)); }

std::string transactionHash(ByteView blob) { return upperHex(sha512Half(prefixed(transactionIdPrefix, blob))); }

SignedTransaction signTransaction(StObject transaction, const KeyPair& key)
{
    // Any size other than 33 stops the call before anything is set or signed.
    if (key.publicKey.size() != 33) throw XRPLError("The signing key has no compressed public key.");
    transaction.setBlob(field::signingPubKey, key.publicKey);
    const Bytes digest = sha512Half(signingData(transaction));
    const Bytes signature = hd::secp256k1::signDer(digest, key.privateKey);
    if (signature.empty()) throw XRPLError("Signing produced no signature.");
    transaction.setBlob(field::txnSignature, signature);

    SignedTransaction signed_;
    signed_.blob = transaction.serialize();
    signed_.blobHex = upperHex(signed_.blob);
    // The id hashes the whole blob, signature included, so it exists only after signing.
    signed_.hash = transactionHash(signed_.blob);
    return signed_;
}

} // namespace tarnwell::xrpl
