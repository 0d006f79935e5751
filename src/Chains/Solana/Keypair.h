#pragma once

#include "Chains/Solana/PublicKey.h"
#include "Platform/SecureBytes.h"

#include <string_view>
#include <vector>

namespace tarnwell::sol {

inline constexpr std::string_view derivationPath = "m/44'/501'/0'/0'";

// An ed25519 signing key. The 32-byte private seed stays in wiped memory and is never
// shown; copies are deliberately impossible.
class Keypair {
public:
    // Throws HdError for a seed that is not 32 bytes.
    static Keypair fromSeed(SecureBytes seed32);
    // SLIP-10 at m/44'/501'/0'/0' from the BIP-39 seed of the words (empty passphrase).
    // Throws SolanaError(invalidPhrase) when the words are not a valid phrase.
    static Keypair fromMnemonicWords(const std::vector<std::string_view>& words);

    Keypair(Keypair&&) noexcept = default;
    Keypair& operator=(Keypair&&) noexcept = default;
    Keypair(const Keypair&) = delete;
    Keypair& operator=(const Keypair&) = delete;

    const PublicKey& publicKey() const noexcept { return publicKey_; }
    // 64-byte ed25519 signature.
    Bytes sign(ByteView message) const;

private:
    Keypair(SecureBytes seed, PublicKey publicKey) : seed_(std::move(seed)), publicKey_(publicKey) { }
    SecureBytes seed_;
    PublicKey publicKey_;
};

} // namespace tarnwell::sol
