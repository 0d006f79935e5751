/*
 * Builds secp256k1 key pairs for the ledger, either from a BIP-39 phrase derived down the default
 * BIP-32 path or from a raw 32-byte private key. Account id and classic address are computed from
 * the compressed public key.
 */
#include "Chains/XRPL/KeyPair.h"

#include "Chains/Hd/Bip32.h"
#include "Chains/Hd/Bip39.h"
#include "Chains/Hd/HdError.h"
#include "Chains/Hd/Secp256k1.h"
#include "Chains/XRPL/XRPLError.h"

namespace tarnwell::xrpl {

// Recomputed on each call from publicKey; a public key that is not 33 bytes makes this throw
// XRPLError.
AccountID KeyPair::accountId() const { return accountIdFromPublicKey(publicKey); }

std::string KeyPair::classicAddress() const { return encodeClassicAddress(accountId()); }

std::optional<KeyPair> keyPairFromMnemonic(std::string_view mnemonic)
{
    if (!hd::bip39::isValid(mnemonic)) return std::nullopt;
    const SecureBytes seed = hd::bip39::seed(mnemonic);
    const hd::ExtendedPrivateKey root = hd::bip32::masterKey(seed);
    hd::ExtendedPrivateKey node = hd::bip32::derivePath(root, defaultDerivationPath);
    // The derived key goes through the same checks as a raw one, so a rejected key throws rather
    // than giving nullopt.
    return keyPairFromPrivateKey(node.key);
}

KeyPair keyPairFromPrivateKey(ByteView privateKey)
{
    if (privateKey.size() != 32 || !hd::secp256k1::isValidPrivateKey(privateKey))
        throw XRPLError("Invalid XRP Ledger private key.");
    KeyPair pair;
    pair.privateKey = toSecure(privateKey);
    // The second argument asks for the compressed 33-byte form, which accountIdFromPublicKey
    // requires.
    pair.publicKey = hd::secp256k1::publicKey(privateKey, true);
    return pair;
}

} // namespace tarnwell::xrpl
