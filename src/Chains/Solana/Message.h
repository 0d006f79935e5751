#pragma once

#include "Chains/Solana/Instruction.h"

#include <cstdint>
#include <vector>

namespace tarnwell::sol {

struct MessageHeader {
    std::uint8_t numRequiredSignatures = 0;
    std::uint8_t numReadonlySignedAccounts = 0;
    std::uint8_t numReadonlyUnsignedAccounts = 0;
    bool operator==(const MessageHeader&) const = default;
};

struct CompiledInstruction {
    std::uint8_t programIdIndex = 0;
    std::vector<std::uint8_t> accountIndexes;
    Bytes data;
    bool operator==(const CompiledInstruction&) const = default;
};

// A legacy (unversioned) transaction message.
struct Message {
    MessageHeader header;
    // Fee payer first, then writable signers, read-only signers, writable non-signers,
    // read-only non-signers; within each group in order of first appearance.
    std::vector<PublicKey> accountKeys;
    PublicKey recentBlockhash;
    std::vector<CompiledInstruction> instructions;

    // Merges the accounts of all instructions (a key is a signer or writable if any use
    // says so), puts the payer first as a writable signer and indexes everything.
    // Throws SolanaError(transactionTooLarge) past 256 accounts.
    static Message compile(const PublicKey& feePayer, const std::vector<Instruction>& instructions,
                           const PublicKey& recentBlockhash);

    Bytes serialize() const;
    bool operator==(const Message&) const = default;
};

} // namespace tarnwell::sol
