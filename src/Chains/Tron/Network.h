#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::tron {

// The Tron networks the wallet knows.
class Network {
public:
    enum Value : std::uint8_t { mainnet, nile };

    constexpr Network(Value value = nile) : value_(value) { }
    constexpr operator Value() const { return value_; }

    static constexpr std::array<Value, 2> allCases() { return {mainnet, nile}; }
    std::string_view rawValue() const;
    static std::optional<Network> fromRawValue(std::string_view text);

    std::string_view displayName() const;
    bool isTestnet() const { return value_ == nile; }
    // The TRC-20 contract of Tether's USDT.
    std::string_view usdtContract() const;
    // The explorer's page of a transaction or an address; nullopt when the text cannot be
    // part of a web address.
    std::optional<std::string> explorerTxURL(std::string_view id) const;
    std::optional<std::string> explorerAddressURL(std::string_view address) const;

private:
    Value value_;
};

void to_json(nlohmann::json& json, const Network& network);
// Throws std::invalid_argument for anything but "mainnet" or "nile".
void from_json(const nlohmann::json& json, Network& network);

} // namespace tarnwell::tron

// A key of unordered containers, as the other chains' networks are.
template <>
struct std::hash<tarnwell::tron::Network> {
    std::size_t operator()(tarnwell::tron::Network network) const noexcept
    {
        return std::hash<int>{}(static_cast<int>(static_cast<tarnwell::tron::Network::Value>(network)));
    }
};
