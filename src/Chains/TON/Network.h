#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::ton {

// The TON networks the wallet knows.
class Network {
public:
    enum Value : std::uint8_t { mainnet, testnet };

    // The public TON HTTP API's origins and USDT's jetton master on mainnet.
    static constexpr const char* mainnetOrigin = "https://toncenter.com";
    static constexpr const char* testnetOrigin = "https://testnet.toncenter.com";
    static constexpr const char* mainnetUsdtMaster = "EQCxE6mUtQJKFnGfaROTKOt1lZbDiiX1kCixRv7Nw2Id_sDs";

    constexpr Network(Value value = testnet) noexcept : value_(value) { }
    constexpr operator Value() const noexcept { return value_; }

    static constexpr std::array<Value, 2> allCases() noexcept { return {mainnet, testnet}; }
    std::string_view rawValue() const noexcept;
    static std::optional<Network> fromRawValue(std::string_view text);

    std::string_view displayName() const noexcept;
    bool isTestnet() const noexcept { return value_ == testnet; }
    // The public TON HTTP API of this network.
    std::string v2Base() const;
    std::string v3Base() const;
    std::optional<std::string> usdtMaster() const;
    // Explorer pages; none when the text cannot be part of a link.
    std::optional<std::string> explorerTxURL(std::string_view hash) const;
    std::optional<std::string> explorerAddressURL(std::string_view address) const;

    friend void to_json(nlohmann::json& j, const Network& network);
    friend void from_json(const nlohmann::json& j, Network& network);

private:
    Value value_;
};

} // namespace tarnwell::ton

template <>
struct std::hash<tarnwell::ton::Network> {
    std::size_t operator()(const tarnwell::ton::Network& network) const noexcept
    {
        return std::hash<int>{}(static_cast<int>(static_cast<tarnwell::ton::Network::Value>(network)));
    }
};
