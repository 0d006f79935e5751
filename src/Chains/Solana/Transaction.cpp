/*
 * Serializes a Message once and signs those same bytes with one key pair per required signer. It
 * then lays out the wire form: a compact-u16 count, the 64-byte signatures, then the message.
 * signature() gives the first signature, the fee payer's, in Base58 as the transaction id.
 */
#include "Chains/Solana/Transaction.h"

#include "Chains/Hd/Base58.h"
#include "Chains/Solana/ShortVec.h"
#include "Chains/Solana/SolanaError.h"

#include <algorithm>

namespace tarnwell::sol {

std::string SignedTransaction::signature() const
{
    return signatures.empty() ? std::string() : hd::base58::encode(signatures.front());
}

SignedTransaction signTransaction(const Message& message, const std::vector<const Keypair*>& signers)
{
    Bytes payload = message.serialize();
    SignedTransaction signed_;
    // The first numRequiredSignatures account keys are the signers, so signatures follow their
    // order. at() throws std::out_of_range if the header counts more signers than keys.
    for (std::size_t i = 0; i < message.header.numRequiredSignatures; ++i) {
        const PublicKey& key = message.accountKeys.at(i);
        auto signer =
            std::find_if(signers.begin(), signers.end(), [&](const Keypair* k) { return k && k->publicKey() == key; });
        if (signer == signers.end())
            throw SolanaError(SolanaError::Kind::missingSigner, "Missing signature for " + key.toBase58() + ".");
        signed_.signatures.push_back((*signer)->sign(payload));
    }
    ShortVec::appendLength(signed_.wire, static_cast<std::uint16_t>(signed_.signatures.size()));
    for (const Bytes& signature : signed_.signatures)
        signed_.wire.insert(signed_.wire.end(), signature.begin(), signature.end());
    signed_.wire.insert(signed_.wire.end(), payload.begin(), payload.end());
    // Example: with one signature the wire holds 1 + 64 bytes before the message, so the message
    // may take at most 1167 bytes.
    if (signed_.wire.size() > maxTransactionSize)
        throw SolanaError(SolanaError::Kind::transactionTooLarge, "Transaction too large.");
    return signed_;
}

} // namespace tarnwell::sol
