/*
 * Turns a BIP-39 phrase into the wallet's Ed25519 key pair: the phrase is checked and turned into
 * a seed, SLIP-10 walks that seed down derivationPath, and the public key is computed from the
 * derived private key.
 */
#include "Chains/TON/WalletKey.h"

#include "Chains/Hd/Bip39.h"
#include "Chains/Hd/Ed25519.h"
#include "Chains/Hd/Slip10.h"

namespace tarnwell::ton {

WalletKey::WalletKey(SecureBytes privateKey, Bytes publicKey)
    : privateKey_(std::move(privateKey)), publicKey_(std::move(publicKey))
{
}

std::optional<WalletKey> WalletKey::fromMnemonic(std::string_view mnemonic)
{
    if (!hd::bip39::isValid(mnemonic)) {
        return std::nullopt;
    }
    const SecureBytes seed = hd::bip39::seed(mnemonic);
    hd::slip10::Ed25519Node node = hd::slip10::derivePathEd25519(seed, derivationPath);
    Bytes publicKey = hd::ed25519::publicKey(node.key);
    return WalletKey(std::move(node.key), std::move(publicKey));
}

} // namespace tarnwell::ton
