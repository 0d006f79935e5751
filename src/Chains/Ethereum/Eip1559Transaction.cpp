/*
 * Builds EIP-1559 type-2 encodings: payloadFields checks widths and RLP-encodes the nine unsigned
 * fields, and typed wraps them in a list behind the 0x02 byte. sign hashes that payload, signs it
 * with secp256k1, then rebuilds the same fields plus yParity, r and s through the same helpers, so
 * both forms share one field encoding.
 */
#include "Chains/Ethereum/Eip1559Transaction.h"

#include "Chains/Ethereum/Rlp.h"
#include "Chains/Hd/HdError.h"
#include "Chains/Hd/Secp256k1.h"
#include "Platform/Crypto.h"

namespace tarnwell::eth {
namespace {

// A negative value fails; for example, a nonce of 2^64 shifted right by 64 leaves 1 and fails,
// while 2^64-1 leaves 0 and fits.
bool fitsBits(const BigUInt& value, unsigned bits) { return value >= 0 && value >> bits == 0; }

std::vector<Bytes> payloadFields(const Eip1559Transaction& tx)
{
    if (tx.to.size() != 20) throw TransactionEncodingError("The destination is not a 20-byte address.");
    // Nodes read these as 256-bit words (the nonce as 64 bits); anything wider is no transaction.
    if (!fitsBits(tx.chainID, 256) || !fitsBits(tx.nonce, 64) || !fitsBits(tx.maxPriorityFeePerGas, 256)
        || !fitsBits(tx.maxFeePerGas, 256) || !fitsBits(tx.gasLimit, 256) || !fitsBits(tx.value, 256))
        throw TransactionEncodingError("A transaction field does not fit its width.");
    // Each field is encoded on its own so signedEncoding can append three more before the list
    // header is computed over all of them.
    return {
        rlp::encode(rlp::Item::integer(tx.chainID)),
        rlp::encode(rlp::Item::integer(tx.nonce)),
        rlp::encode(rlp::Item::integer(tx.maxPriorityFeePerGas)),
        rlp::encode(rlp::Item::integer(tx.maxFeePerGas)),
        rlp::encode(rlp::Item::integer(tx.gasLimit)),
        rlp::encodeString(tx.to),
        rlp::encode(rlp::Item::integer(tx.value)),
        rlp::encodeString(tx.data),
        rlp::encodeList({}), // access list
    };
}

Bytes typed(const std::vector<Bytes>& fields)
{
    // The type byte sits outside the RLP list, not inside it.
    Bytes out{0x02};
    const Bytes list = rlp::encodeList(fields);
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

} // namespace

Bytes Eip1559Transaction::signingPayload() const { return typed(payloadFields(*this)); }

Bytes Eip1559Transaction::signingHash() const { return crypto::keccak256(signingPayload()); }

Bytes signedEncoding(const Eip1559Transaction& transaction, int yParity, ByteView r, ByteView s)
{
    if (yParity != 0 && yParity != 1) throw TransactionEncodingError("The signature's y parity is not 0 or 1.");
    std::vector<Bytes> fields = payloadFields(transaction);
    fields.push_back(rlp::encode(rlp::Item::integer(yParity)));
    // r and s become integers here, so any leading zero bytes they carry are not kept as bytes.
    fields.push_back(rlp::encode(rlp::Item::integer(bigint::fromBigEndian(r))));
    fields.push_back(rlp::encode(rlp::Item::integer(bigint::fromBigEndian(s))));
    return typed(fields);
}

SignedEip1559Transaction sign(const Eip1559Transaction& transaction, ByteView privateKey)
{
    const Bytes hash = transaction.signingHash();
    const auto signature = hd::secp256k1::signRecoverable(hash, privateKey);
    // Ids 2 and 3 mean r overflowed the group order; a type-2 transaction cannot carry that.
    if (signature.compact.size() != 64 || signature.recoveryId < 0 || signature.recoveryId > 1)
        throw TransactionEncodingError("The signature cannot be carried by the transaction.");
    SignedEip1559Transaction out;
    out.yParity = signature.recoveryId;
    // The compact signature is r's 32 bytes followed by s's 32 bytes.
    out.r.assign(signature.compact.begin(), signature.compact.begin() + 32);
    out.s.assign(signature.compact.begin() + 32, signature.compact.end());
    out.encoding = signedEncoding(transaction, out.yParity, out.r, out.s);
    // The hash covers the whole signed encoding, type byte included, not the signing payload.
    out.hash = crypto::keccak256(out.encoding);
    return out;
}

} // namespace tarnwell::eth
