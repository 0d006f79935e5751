/*
 * Names, parses and serialises the two Tron networks and builds their explorer links. rawValue and
 * fromRawValue are exact inverses, and the JSON conversions go through them.
 */
#include "Chains/Tron/Network.h"

#include "Utils/Url.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tarnwell::tron {
namespace {

std::string_view explorerBase(Network network)
{
    // Anything but mainnet gets the Nile explorer.
    return network == Network::mainnet ? "https://tronscan.org" : "https://nile.tronscan.org";
}

} // namespace

std::string_view Network::rawValue() const { return value_ == mainnet ? "mainnet" : "nile"; }

std::optional<Network> Network::fromRawValue(std::string_view text)
{
    // Matching is exact and case-sensitive, so "Mainnet" or " nile" gives nullopt.
    if (text == "mainnet") return Network(mainnet);
    if (text == "nile") return Network(nile);
    return std::nullopt;
}

std::string_view Network::displayName() const { return value_ == mainnet ? "Tron" : "Tron Nile"; }

std::string_view Network::usdtContract() const
{
    return value_ == mainnet ? "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t" : "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf";
}

std::optional<std::string> Network::explorerTxURL(std::string_view id) const
{
    // The id goes after the '#' without escaping, so it is accepted only when it fits a URL
    // fragment as it stands.
    if (!url::fits(id, url::Part::fragment)) return std::nullopt;
    return std::string(explorerBase(*this)) + "/#/transaction/" + std::string(id);
}

std::optional<std::string> Network::explorerAddressURL(std::string_view address) const
{
    if (!url::fits(address, url::Part::fragment)) return std::nullopt;
    return std::string(explorerBase(*this)) + "/#/address/" + std::string(address);
}

void to_json(nlohmann::json& json, const Network& network) { json = network.rawValue(); }

void from_json(const nlohmann::json& json, Network& network)
{
    // A non-string value and an unknown string both end in the same invalid_argument.
    const auto parsed = json.is_string() ? Network::fromRawValue(json.get<std::string>()) : std::nullopt;
    if (!parsed) throw std::invalid_argument("Unknown Tron network.");
    network = *parsed;
}

} // namespace tarnwell::tron
