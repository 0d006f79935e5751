/*
 * Compiles instructions into a legacy Solana message and serializes it. compile first collects
 * every key in order of first appearance, with the fee payer first. It then orders the keys into
 * four signer and writable groups, counts the header, and replaces keys inside each instruction
 * with one-byte indexes into accountKeys. serialize writes the header, the short-vec-prefixed key
 * list, the blockhash, and the instructions in that order. Any length above 65535 throws
 * transactionTooLarge.
 */
#include "Chains/Solana/Message.h"

#include "Chains/Solana/ShortVec.h"
#include "Chains/Solana/SolanaError.h"

#include <algorithm>
#include <limits>

namespace tarnwell::sol {
namespace {

struct KeyUse {
    PublicKey key;
    bool isSigner = false;
    bool isWritable = false;
};

[[noreturn]] void tooLarge() { throw SolanaError(SolanaError::Kind::transactionTooLarge, "Transaction too large."); }

std::uint16_t checkedLength(std::size_t size)
{
    if (size > std::numeric_limits<std::uint16_t>::max()) tooLarge();
    return static_cast<std::uint16_t>(size);
}

} // namespace

Message Message::compile(const PublicKey& feePayer, const std::vector<Instruction>& instructions,
                         const PublicKey& recentBlockhash)
{
    std::vector<KeyUse> uses;
    // The search is linear and keeps first-appearance order. The returned reference is valid only
    // until the next push_back, so each caller finishes with it before calling use again.
    auto use = [&uses](const PublicKey& key) -> KeyUse& {
        auto found = std::find_if(uses.begin(), uses.end(), [&](const KeyUse& u) { return u.key == key; });
        if (found != uses.end()) return *found;
        uses.push_back({key});
        return uses.back();
    };
    // Added first, the payer leads uses and is a writable signer, so take(true, true) puts it at
    // index 0.
    KeyUse& payer = use(feePayer);
    payer.isSigner = true;
    payer.isWritable = true;
    for (const Instruction& instruction : instructions) {
        // The program id carries no flags of its own, so it stays a read-only non-signer unless an
        // account entry marks it.
        use(instruction.programId);
        for (const AccountMeta& meta : instruction.accounts) {
            KeyUse& u = use(meta.pubkey);
            u.isSigner = u.isSigner || meta.isSigner;
            u.isWritable = u.isWritable || meta.isWritable;
        }
    }
    // Indexes are single bytes, so 256 keys (indexes 0 to 255) is the limit.
    if (uses.size() > 256) tooLarge();

    Message message;
    message.recentBlockhash = recentBlockhash;
    auto take = [&](bool signer, bool writable) {
        for (const KeyUse& u : uses)
            if (u.isSigner == signer && u.isWritable == writable) message.accountKeys.push_back(u.key);
    };
    // Example: uses [payer (signer, writable), prog, A (writable), B (signer)] gives accountKeys
    // [payer, B, A, prog].
    take(true, true);
    take(true, false);
    take(false, true);
    take(false, false);
    // For the same example, the header is 2 required signatures, 1 read-only signed and 1
    // read-only unsigned.
    for (const KeyUse& u : uses) {
        if (u.isSigner) {
            ++message.header.numRequiredSignatures;
            if (!u.isWritable) ++message.header.numReadonlySignedAccounts;
        } else if (!u.isWritable) {
            ++message.header.numReadonlyUnsignedAccounts;
        }
    }

    auto indexOf = [&message](const PublicKey& key) {
        auto found = std::find(message.accountKeys.begin(), message.accountKeys.end(), key);
        // Every key was added to accountKeys above, so find always succeeds, and the 256 check
        // keeps the index within a byte.
        return static_cast<std::uint8_t>(found - message.accountKeys.begin());
    };
    for (const Instruction& instruction : instructions) {
        CompiledInstruction compiled;
        compiled.programIdIndex = indexOf(instruction.programId);
        for (const AccountMeta& meta : instruction.accounts) compiled.accountIndexes.push_back(indexOf(meta.pubkey));
        compiled.data = instruction.data;
        message.instructions.push_back(std::move(compiled));
    }
    return message;
}

Bytes Message::serialize() const
{
    Bytes out;
    out.push_back(header.numRequiredSignatures);
    out.push_back(header.numReadonlySignedAccounts);
    out.push_back(header.numReadonlyUnsignedAccounts);
    // checkedLength throws before a count above 65535 could be truncated.
    ShortVec::appendLength(out, checkedLength(accountKeys.size()));
    for (const PublicKey& key : accountKeys) out.insert(out.end(), key.bytes().begin(), key.bytes().end());
    out.insert(out.end(), recentBlockhash.bytes().begin(), recentBlockhash.bytes().end());
    ShortVec::appendLength(out, checkedLength(instructions.size()));
    for (const CompiledInstruction& instruction : instructions) {
        out.push_back(instruction.programIdIndex);
        ShortVec::appendLength(out, checkedLength(instruction.accountIndexes.size()));
        out.insert(out.end(), instruction.accountIndexes.begin(), instruction.accountIndexes.end());
        ShortVec::appendLength(out, checkedLength(instruction.data.size()));
        out.insert(out.end(), instruction.data.begin(), instruction.data.end());
    }
    return out;
}

} // namespace tarnwell::sol
