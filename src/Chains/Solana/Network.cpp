/*
 * Maps the two networks to their raw names, display names, RPC endpoints, USDC mint addresses and
 * explorer links, and converts them to and from JSON as their raw names.
 */
#include "Chains/Solana/Network.h"

#include "Utils/Url.h"

#include <nlohmann/json.hpp>

namespace tarnwell::sol {
namespace {

constexpr std::string_view explorerBase = "https://explorer.solana.com/";

std::optional<std::string> explorerURL(Network network, std::string_view kind, std::string_view item)
{
    // Text that url::fits rejects as an identifier yields nullopt instead of a link.
    if (!url::fits(item, url::Part::identifier)) return std::nullopt;
    std::string url(explorerBase);
    url.append(kind).append(item);
    // Mainnet links carry no query; a devnet transaction link looks like
    // explorer.solana.com/tx/<signature>?cluster=devnet.
    if (network == Network::devnet) url.append("?cluster=devnet");
    return url;
}

} // namespace

// Any value other than mainnet reads as devnet.
std::string_view Network::rawValue() const { return value_ == mainnet ? "mainnet" : "devnet"; }

std::optional<Network> Network::fromRawValue(std::string_view text)
{
    if (text == "mainnet") return Network(mainnet);
    if (text == "devnet") return Network(devnet);
    return std::nullopt;
}

std::string_view Network::displayName() const { return value_ == mainnet ? "Solana" : "Solana Devnet"; }

std::string_view Network::rpcURL() const
{
    return value_ == mainnet ? "https://api.mainnet-beta.solana.com" : "https://api.devnet.solana.com";
}

std::string_view Network::usdcMint() const
{
    return value_ == mainnet ? "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"
                             : "4zMMC9srt5Ri5X14GAgXhaHii3GnPAEERYPJgZJDncDU";
}

std::optional<std::string> Network::explorerTxURL(std::string_view signature) const
{
    return explorerURL(*this, "tx/", signature);
}

std::optional<std::string> Network::explorerAddressURL(std::string_view address) const
{
    return explorerURL(*this, "address/", address);
}

void to_json(nlohmann::json& json, const Network& network) { json = std::string(network.rawValue()); }

void from_json(const nlohmann::json& json, Network& network)
{
    // Non-string JSON and unknown names both end in type_error 302.
    auto parsed = json.is_string() ? Network::fromRawValue(json.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) throw nlohmann::json::type_error::create(302, "not a Solana network", &json);
    network = *parsed;
}

} // namespace tarnwell::sol
