#pragma once

#include "Chains/Solana/Keypair.h"
#include "Chains/Solana/Message.h"

#include <string>
#include <vector>

namespace tarnwell::sol {

// The most a transaction may take on the wire (an IPv6 packet less headers).
inline constexpr std::size_t maxTransactionSize = 1232;

struct SignedTransaction {
    Bytes wire;                    // signatures then the message, as submitted
    std::vector<Bytes> signatures; // 64 bytes each, in account-key order
    // The transaction's id: the first signature in Base58.
    std::string signature() const;
};

// Signs the message with every required signer (matched by public key). Throws
// SolanaError when a required signer is missing or the result is over 1232 bytes.
SignedTransaction signTransaction(const Message& message, const std::vector<const Keypair*>& signers);

} // namespace tarnwell::sol
