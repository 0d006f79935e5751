#pragma once

#include "Chains/Solana/Instruction.h"

#include <cstdint>

namespace tarnwell::sol::TokenProgram {

// The plain Transfer (instruction 3): amount in base units from one token account to
// another, authorised by the source's owner. It names neither the mint nor its decimals.
Instruction transfer(const PublicKey& source, const PublicKey& destination, const PublicKey& owner,
                     std::uint64_t amount, const PublicKey& tokenProgramId);

// Creates the associated token account of `wallet` for `mint`, funded by `payer` with the
// rent-exempt minimum (the non-idempotent Create: it fails if the account exists).
Instruction createAssociatedTokenAccount(const PublicKey& payer, const PublicKey& associatedAccount,
                                         const PublicKey& wallet, const PublicKey& mint,
                                         const PublicKey& tokenProgramId);

} // namespace tarnwell::sol::TokenProgram
