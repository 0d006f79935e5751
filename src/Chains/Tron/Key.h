#pragma once

#include "Platform/SecureBytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::tron {

// The coin's default account: BIP-44 coin type 195, first account, first external key.
inline constexpr std::string_view derivationPath = "m/44'/195'/0'/0/0";

// Whether the phrase is a valid BIP-39 phrase, without deriving anything.
bool isValidMnemonic(std::string_view mnemonic);

// The 32-byte secp256k1 key of a BIP-39 phrase (empty passphrase) on the default path;
// nullopt when the phrase is not a valid BIP-39 phrase.
std::optional<SecureBytes> privateKeyFromMnemonic(std::string_view mnemonic);

// The Base58Check address of that key; nullopt for an invalid phrase.
std::optional<std::string> addressFromMnemonic(std::string_view mnemonic);

} // namespace tarnwell::tron
