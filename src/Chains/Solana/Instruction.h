/*
 * Plain values for one program call: the program id, the accounts it touches with their signer and
 * writable flags, and opaque data, all of which Message::compile consumes.
 */
#pragma once

#include "Chains/Solana/PublicKey.h"

#include <vector>

namespace tarnwell::sol {

struct AccountMeta {
    PublicKey pubkey;
    bool isSigner = false;
    bool isWritable = false;
    bool operator==(const AccountMeta&) const = default;
};

struct Instruction {
    PublicKey programId;
    std::vector<AccountMeta> accounts;
    Bytes data;
    bool operator==(const Instruction&) const = default;
};

} // namespace tarnwell::sol
