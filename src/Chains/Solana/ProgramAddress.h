#pragma once

#include "Chains/Solana/PublicKey.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnwell::sol {

struct ProgramAddress {
    PublicKey address;
    std::uint8_t bump = 0;
    bool operator==(const ProgramAddress&) const = default;
};

inline constexpr std::size_t maxSeedLength = 32;
inline constexpr std::size_t maxSeeds = 16;

// SHA-256 of the seeds, the program id and "ProgramDerivedAddress"; nullopt when that
// lands on the curve (such an address could have a private key). Throws
// SolanaError(invalidSeeds) for a seed over 32 bytes or more than 16 seeds.
std::optional<PublicKey> createProgramAddress(const std::vector<ByteView>& seeds, const PublicKey& programId);

// The first bump from 255 down whose address is off the curve. Throws SolanaError.
ProgramAddress findProgramAddress(const std::vector<ByteView>& seeds, const PublicKey& programId);

// The associated token account of a wallet for a mint (seeds: wallet, token program, mint,
// under the Associated Token Account program). Any 32-byte wallet is accepted.
PublicKey associatedTokenAddress(const PublicKey& wallet, const PublicKey& mint, const PublicKey& tokenProgramId);

} // namespace tarnwell::sol
