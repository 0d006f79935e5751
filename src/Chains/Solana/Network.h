#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::sol {

// The Solana clusters the wallet knows.
class Network {
public:
    enum Value : std::uint8_t { mainnet, devnet };

    constexpr Network(Value value = devnet) : value_(value) { }
    constexpr operator Value() const { return value_; }

    static constexpr std::array<Value, 2> allCases() { return {mainnet, devnet}; }
    std::string_view rawValue() const;
    static std::optional<Network> fromRawValue(std::string_view text);

    std::string_view displayName() const;
    bool isTestnet() const { return value_ == devnet; }
    // The primary public JSON-RPC endpoint.
    std::string_view rpcURL() const;
    std::string_view usdcMint() const;
    // The cluster's name in Solana's own tools: "mainnet-beta" or "devnet".
    std::string_view cluster() const { return value_ == mainnet ? "mainnet-beta" : "devnet"; }
    // The explorer page of a transaction or account; nullopt when the text cannot be
    // part of a link.
    std::optional<std::string> explorerTxURL(std::string_view signature) const;
    std::optional<std::string> explorerAddressURL(std::string_view address) const;

private:
    Value value_;
};

void to_json(nlohmann::json& json, const Network& network);
void from_json(const nlohmann::json& json, Network& network);

} // namespace tarnwell::sol

template <>
struct std::hash<tarnwell::sol::Network> {
    std::size_t operator()(tarnwell::sol::Network network) const noexcept
    {
        return std::hash<int>{}(static_cast<int>(static_cast<tarnwell::sol::Network::Value>(network)));
    }
};
