/*
 * Derives program addresses. The SHA-256 of the seeds, the program id and a fixed marker is
 * accepted only when it is not an edwards25519 point. findProgramAddress appends a one-byte bump
 * and searches from 255 down for the first accepted hash. associatedTokenAddress applies that
 * search with the wallet, token program and mint as seeds.
 */
#include "Chains/Solana/ProgramAddress.h"

#include "Chains/Solana/Curve25519.h"
#include "Chains/Solana/Programs.h"
#include "Chains/Solana/SolanaError.h"
#include "Platform/Crypto.h"

#include <string_view>

namespace tarnwell::sol {

std::optional<PublicKey> createProgramAddress(const std::vector<ByteView>& seeds, const PublicKey& programId)
{
    if (seeds.size() > maxSeeds)
        throw SolanaError(SolanaError::Kind::invalidSeeds, "Too many seeds for a program address.");
    Bytes buffer;
    // The seeds are concatenated with no separators, so ["ab", "c"] and ["a", "bc"] hash alike;
    // too many seeds or a seed over 32 bytes throws invalidSeeds.
    for (ByteView seed : seeds) {
        if (seed.size() > maxSeedLength)
            throw SolanaError(SolanaError::Kind::invalidSeeds, "A program address seed is longer than 32 bytes.");
        buffer.insert(buffer.end(), seed.begin(), seed.end());
    }
    buffer.insert(buffer.end(), programId.bytes().begin(), programId.bytes().end());
    constexpr std::string_view marker = "ProgramDerivedAddress";
    buffer.insert(buffer.end(), marker.begin(), marker.end());

    Bytes hash = crypto::sha256(buffer);
    // An on-curve hash gives nullopt, and findProgramAddress treats that as a cue to try the next
    // bump.
    if (isOnCurve(hash)) return std::nullopt;
    return PublicKey::fromBytes(hash);
}

ProgramAddress findProgramAddress(const std::vector<ByteView>& seeds, const PublicKey& programId)
{
    // The bump is one more seed, so the caller may give at most 15.
    if (seeds.size() >= maxSeeds)
        throw SolanaError(SolanaError::Kind::invalidSeeds, "Too many seeds for a program address.");
    std::vector<ByteView> withBump = seeds;
    std::uint8_t bump = 255;
    // The last seed views the local bump, so changing bump in the loop changes that seed without
    // rebuilding the vector.
    withBump.push_back(ByteView(&bump, 1));
    // The first accepted candidate is returned, so the result is the highest working bump; if all
    // 256 values fail, the function throws noProgramAddress.
    for (int candidate = 255; candidate >= 0; --candidate) {
        bump = static_cast<std::uint8_t>(candidate);
        if (auto address = createProgramAddress(withBump, programId)) return {*address, bump};
    }
    throw SolanaError(SolanaError::Kind::noProgramAddress, "Unable to find a viable program address bump seed.");
}

PublicKey associatedTokenAddress(const PublicKey& wallet, const PublicKey& mint, const PublicKey& tokenProgramId)
{
    // The seeds go in the order wallet, token program, mint; any other order derives a different
    // address.
    return findProgramAddress({wallet.view(), tokenProgramId.view(), mint.view()}, programs::associatedTokenProgram)
        .address;
}

} // namespace tarnwell::sol
