/*
 * Builds the System Program transfer instruction. Its data is the 4-byte little-endian variant
 * index 2 followed by the 8-byte lamport amount, 12 bytes in all.
 */
#include "Chains/Solana/SystemProgram.h"

#include "Chains/Solana/LittleEndian.h"
#include "Chains/Solana/Programs.h"

namespace tarnwell::sol::SystemProgram {

Instruction transfer(const PublicKey& from, const PublicKey& to, std::uint64_t lamports)
{
    Instruction instruction;
    instruction.programId = programs::systemProgram;
    // The sender is a writable signer and the recipient is only writable, because both balances
    // change.
    instruction.accounts = {{from, true, true}, {to, false, true}};
    appendLittleEndian(instruction.data, std::uint32_t{2}); // SystemInstruction::Transfer
    appendLittleEndian(instruction.data, lamports);
    return instruction;
}

} // namespace tarnwell::sol::SystemProgram
