/*
 * Maps each TON network to its string form, display name, toncenter API bases, USDT master address
 * (mainnet only) and explorer links, and converts it to and from JSON as that string. Every
 * accessor tests for mainnet and treats any other value as testnet.
 */
#include "Chains/TON/Network.h"

#include "Chains/TON/ToncenterClient.h"
#include "Utils/Url.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tarnwell::ton {
namespace {

constexpr const char* mainnetExplorer = "https://tonviewer.com/";
constexpr const char* testnetExplorer = "https://testnet.tonviewer.com/";

// Empty text is refused, since an address link would then be the explorer's bare root page.
bool linkSafe(std::string_view text) { return !text.empty() && url::fits(text, url::Part::path); }

} // namespace

std::optional<Network> Network::fromRawValue(std::string_view text)
{
    if (text == "mainnet") {
        return Network(mainnet);
    }
    if (text == "testnet") {
        return Network(testnet);
    }
    // Matching is exact, so "Mainnet" or a padded string gives none.
    return std::nullopt;
}

std::string_view Network::rawValue() const noexcept { return value_ == mainnet ? "mainnet" : "testnet"; }

std::string_view Network::displayName() const noexcept { return value_ == mainnet ? "TON" : "TON Testnet"; }

std::string Network::v2Base() const
{
    return std::string(value_ == mainnet ? mainnetOrigin : testnetOrigin) + std::string(ToncenterClient::v2Path);
}

std::string Network::v3Base() const
{
    return std::string(value_ == mainnet ? mainnetOrigin : testnetOrigin) + std::string(ToncenterClient::v3Path);
}

std::optional<std::string> Network::usdtMaster() const
{
    if (value_ == mainnet) {
        return std::string(mainnetUsdtMaster);
    }
    return std::nullopt;
}

std::optional<std::string> Network::explorerTxURL(std::string_view hash) const
{
    if (!linkSafe(hash)) {
        return std::nullopt;
    }
    return std::string(value_ == mainnet ? mainnetExplorer : testnetExplorer) + "transaction/" + std::string(hash);
}

std::optional<std::string> Network::explorerAddressURL(std::string_view address) const
{
    if (!linkSafe(address)) {
        return std::nullopt;
    }
    return std::string(value_ == mainnet ? mainnetExplorer : testnetExplorer) + std::string(address);
}

void to_json(nlohmann::json& j, const Network& network) { j = std::string(network.rawValue()); }

void from_json(const nlohmann::json& j, Network& network)
{
    // A non-string value and an unknown name both end in the same invalid_argument, and network is
    // left untouched.
    const auto parsed = j.is_string() ? Network::fromRawValue(j.get<std::string>()) : std::nullopt;
    if (!parsed) {
        throw std::invalid_argument("Unknown TON network.");
    }
    network = *parsed;
}

} // namespace tarnwell::ton
