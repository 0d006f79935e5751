#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::xrpl {

// The XRP Ledger networks the wallet knows.
class Network {
public:
    enum Value : std::uint8_t { mainnet, testnet };

    constexpr Network(Value value = testnet) : value_(value) { }
    constexpr operator Value() const { return value_; }

    static constexpr std::array<Value, 2> allCases() { return {mainnet, testnet}; }
    std::string_view rawValue() const;
    static std::optional<Network> fromRawValue(std::string_view text);

    std::string_view displayName() const;
    bool isTestnet() const { return value_ == testnet; }
    // The first public JSON-RPC server.
    std::string_view apiURL() const;
    std::string_view rlusdIssuer() const;
    // Explorer pages; nullopt when the text cannot be part of a web address.
    std::optional<std::string> explorerTxURL(std::string_view hash) const;
    std::optional<std::string> explorerAddressURL(std::string_view address) const;

private:
    Value value_;
};

} // namespace tarnwell::xrpl
