#pragma once

#include "Chains/Solana/Instruction.h"

#include <cstdint>

namespace tarnwell::sol::SystemProgram {

// Moves lamports from a System-owned account (signer) to any account.
Instruction transfer(const PublicKey& from, const PublicKey& to, std::uint64_t lamports);

} // namespace tarnwell::sol::SystemProgram
