#pragma once

#include "Chains/XRPL/ClassicAddress.h"
#include "Platform/SecureBytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::xrpl {

// BIP-44 coin type 144, first account, first external address.
inline constexpr std::string_view defaultDerivationPath = "m/44'/144'/0'/0/0";

// A secp256k1 account key.
struct KeyPair {
    SecureBytes privateKey; // 32 bytes
    Bytes publicKey;        // 33 bytes, compressed

    AccountID accountId() const;
    std::string classicAddress() const;
};

// The key on the default path of a BIP-39 phrase with an empty passphrase; nullopt when
// the phrase is not a valid BIP-39 phrase.
std::optional<KeyPair> keyPairFromMnemonic(std::string_view mnemonic);
// Throws XRPLError for an invalid private key.
KeyPair keyPairFromPrivateKey(ByteView privateKey);

} // namespace tarnwell::xrpl
