#pragma once

#include "Chains/Hd/Bip32.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::btc {

// The Bitcoin networks the wallet knows. Signet shares testnet's address and key prefixes.
class Network {
public:
    enum Value : std::uint8_t { mainnet, signet };

    // Public Esplora services without keys; the primary also serves fees and explorer pages.
    static constexpr std::string_view defaultPrimaryBase = "https://mempool.space";
    static constexpr std::string_view defaultFallbackBase = "https://blockstream.info";

    constexpr Network(Value value = signet) : value_(value) { }
    constexpr operator Value() const { return value_; }

    static constexpr std::array<Value, 2> allCases() { return {mainnet, signet}; }
    // Exactly "mainnet" or "signet": part of stored preference keys and database file names.
    std::string_view rawValue() const;
    static std::optional<Network> fromRawValue(std::string_view text);

    std::string_view displayName() const;
    bool isTestnet() const { return value_ == signet; }
    std::string esploraURL(std::string_view primaryBase = defaultPrimaryBase) const;
    // Mainnet only; signet has no second service.
    std::optional<std::string> fallbackEsploraURL(std::string_view fallbackBase = defaultFallbackBase) const;
    std::string feeAPI(std::string_view primaryBase = defaultPrimaryBase) const;
    std::string explorerTxURL(std::string_view txid, std::string_view primaryBase = defaultPrimaryBase) const;
    std::string explorerAddressURL(std::string_view address, std::string_view primaryBase = defaultPrimaryBase) const;

private:
    Value value_;
};

struct NetworkParams {
    std::string_view hrp;           // bech32 human-readable part
    std::uint8_t pubkeyHashVersion; // Base58 P2PKH
    std::uint8_t scriptHashVersion; // Base58 P2SH
    std::uint32_t coinType;         // BIP-44 coin type used by BIP-84
    hd::KeyVersion publicVersion;   // xpub / tpub
    hd::KeyVersion privateVersion;  // xprv / tprv
    std::string_view name;          // stored with the wallet ("bitcoin" or "signet")
};

const NetworkParams& params(Network network);

} // namespace tarnwell::btc
