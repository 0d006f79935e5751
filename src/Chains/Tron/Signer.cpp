/*
 * Signs a transaction's txID with a recoverable secp256k1 signature and, the other way round,
 * recovers the signing account from such a signature.
 */
#include "Chains/Tron/Signer.h"

#include "Chains/Hd/Secp256k1.h"
#include "Chains/Tron/Address.h"

namespace tarnwell::tron {

Bytes sign(const Transaction& transaction, ByteView privateKey)
{
    const auto signature = hd::secp256k1::signRecoverable(transaction.id(), privateKey);
    Bytes out = signature.compact;
    out.push_back(static_cast<std::uint8_t>(signature.recoveryId));
    return out;
}

std::optional<Bytes> signer(const Transaction& transaction, ByteView signature)
{
    if (signature.size() != signatureLength) return std::nullopt;
    // A last byte of 27 to 30 is read as 0 to 3 plus 27; any other value above 3 is refused.
    int recoveryId = signature[64];
    if (recoveryId >= 27) recoveryId -= 27;
    if (recoveryId < 0 || recoveryId > 3) return std::nullopt;
    const auto publicKey = hd::secp256k1::recover(transaction.id(), signature.first(64), recoveryId);
    if (!publicKey) return std::nullopt;
    return addressFromPublicKey(*publicKey);
}

} // namespace tarnwell::tron
