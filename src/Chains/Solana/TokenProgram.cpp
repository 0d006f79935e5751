/*
 * Builds the instructions a token send may need: the token program's Transfer, which is tag byte 3
 * plus a little-endian u64 amount, and the Associated Token Account program's Create, which has no
 * data. The token program id is a parameter, so the same builders serve any token program passed
 * in.
 */
#include "Chains/Solana/TokenProgram.h"

#include "Chains/Solana/LittleEndian.h"
#include "Chains/Solana/Programs.h"

namespace tarnwell::sol::TokenProgram {

Instruction transfer(const PublicKey& source, const PublicKey& destination, const PublicKey& owner,
                     std::uint64_t amount, const PublicKey& tokenProgramId)
{
    Instruction instruction;
    instruction.programId = tokenProgramId;
    // Only the owner signs, and it is read-only. Both token accounts are writable because their
    // balances change.
    instruction.accounts = {{source, false, true}, {destination, false, true}, {owner, true, false}};
    instruction.data.push_back(3); // TokenInstruction::Transfer
    appendLittleEndian(instruction.data, amount);
    return instruction;
}

Instruction createAssociatedTokenAccount(const PublicKey& payer, const PublicKey& associatedAccount,
                                         const PublicKey& wallet, const PublicKey& mint,
                                         const PublicKey& tokenProgramId)
{
    Instruction instruction;
    instruction.programId = programs::associatedTokenProgram;
    // The payer signs and is writable because it funds the new account, which is writable too. The
    // wallet, the mint and both programs are passed read-only.
    instruction.accounts = {
        {payer, true, true},  {associatedAccount, false, true},        {wallet, false, false},
        {mint, false, false}, {programs::systemProgram, false, false}, {tokenProgramId, false, false},
    };
    // No data: the original Create instruction.
    return instruction;
}

} // namespace tarnwell::sol::TokenProgram
