/*
 * Builds Solana keypairs either from a 32-byte ed25519 seed, by deriving its public key, or from
 * recovery words through the BIP-39 seed and SLIP-10 at derivationPath. Signing re-expands the
 * stored seed on each call.
 */
#include "Chains/Solana/Keypair.h"

#include "Chains/Hd/Bip39.h"
#include "Chains/Hd/Ed25519.h"
#include "Chains/Hd/HdError.h"
#include "Chains/Hd/Slip10.h"
#include "Chains/Solana/SolanaError.h"

namespace tarnwell::sol {

Keypair Keypair::fromSeed(SecureBytes seed32)
{
    if (seed32.size() != 32) throw hd::HdError("An ed25519 seed must be 32 bytes.");
    Bytes publicBytes = hd::ed25519::publicKey(seed32);
    auto publicKey = PublicKey::fromBytes(publicBytes);
    if (!publicKey) throw hd::HdError("Unexpected ed25519 public key length.");
    return Keypair(std::move(seed32), *publicKey);
}

Keypair Keypair::fromMnemonicWords(const std::vector<std::string_view>& words)
{
    SecureString phrase;
    // Joins the words with single blanks, the form bip39::isValid and bip39::seed expect; the
    // words are not trimmed or lower-cased here.
    for (std::string_view word : words) {
        if (!phrase.empty()) phrase.push_back(' ');
        phrase.append(word.data(), word.size());
    }
    // An empty word list is rejected before validation.
    if (words.empty() || !hd::bip39::isValid(phrase.view()))
        throw SolanaError(SolanaError::Kind::invalidPhrase, "Invalid recovery phrase.");
    // The passphrase is left empty.
    SecureBytes seed = hd::bip39::seed(phrase.view());
    hd::slip10::Ed25519Node node = hd::slip10::derivePathEd25519(seed, derivationPath);
    return fromSeed(std::move(node.key));
}

Bytes Keypair::sign(ByteView message) const { return hd::ed25519::sign(message, seed_); }

} // namespace tarnwell::sol
