#pragma once

#include "Chains/Hd/Bip32.h"

#include <cstdint>
#include <string_view>

namespace tarnwell::btc {

// The chains the wallet layer knows. Signet shares testnet's address and key prefixes.
enum class Network { bitcoin, signet };

struct NetworkParams {
    std::string_view hrp;            // bech32 human-readable part
    std::uint8_t pubkeyHashVersion;  // Base58 P2PKH
    std::uint8_t scriptHashVersion;  // Base58 P2SH
    std::uint32_t coinType;          // BIP-44 coin type used by BIP-84
    hd::KeyVersion publicVersion;    // xpub / tpub
    hd::KeyVersion privateVersion;   // xprv / tprv
    std::string_view name;           // stored with the wallet
};

const NetworkParams& params(Network network);

} // namespace tarnwell::btc
