#pragma once

#include "Chains/TON/WalletV4.h"
#include "Platform/SecureBytes.h"

#include <optional>
#include <string_view>

namespace tarnwell::ton {

// The account's Ed25519 key: SLIP-10 from the BIP-39 seed (empty passphrase) at the
// coin's default path.
class WalletKey {
public:
    static constexpr std::string_view derivationPath = "m/44'/607'/0'";

    // None when the phrase is not a valid BIP-39 phrase.
    static std::optional<WalletKey> fromMnemonic(std::string_view mnemonic);

    const SecureBytes& privateKey() const noexcept { return privateKey_; }
    const Bytes& publicKey() const noexcept { return publicKey_; }
    WalletV4 wallet() const { return WalletV4(publicKey_); }

private:
    WalletKey(SecureBytes privateKey, Bytes publicKey);

    SecureBytes privateKey_;
    Bytes publicKey_;
};

} // namespace tarnwell::ton
