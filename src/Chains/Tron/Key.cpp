/*
 * Derives the Tron account key from a BIP-39 phrase by way of the seed, the BIP-32 master key and
 * then the default path; the address is built from that key's uncompressed public key.
 */
#include "Chains/Tron/Key.h"

#include "Chains/Hd/Bip32.h"
#include "Chains/Hd/Bip39.h"
#include "Chains/Hd/Secp256k1.h"
#include "Chains/Tron/Address.h"

namespace tarnwell::tron {

bool isValidMnemonic(std::string_view mnemonic) { return hd::bip39::isValid(mnemonic); }

std::optional<SecureBytes> privateKeyFromMnemonic(std::string_view mnemonic)
{
    if (!isValidMnemonic(mnemonic)) return std::nullopt;
    const SecureBytes seed = hd::bip39::seed(mnemonic);
    const hd::ExtendedPrivateKey root = hd::bip32::masterKey(seed);
    hd::ExtendedPrivateKey account = hd::bip32::derivePath(root, derivationPath);
    return std::move(account.key);
}

std::optional<std::string> addressFromMnemonic(std::string_view mnemonic)
{
    const auto key = privateKeyFromMnemonic(mnemonic);
    if (!key) return std::nullopt;
    // privateKeyFromMnemonic already settles the invalid-phrase case, so nullopt here means only
    // that.
    return encodeAddress(addressFromPublicKey(hd::secp256k1::publicKey(*key, false)));
}

} // namespace tarnwell::tron
