/*
 * Gives each of the two ledger networks a stored name, a display name, a server address, an issuer
 * address and explorer page addresses. Every accessor compares the value with mainnet, so any
 * value other than mainnet answers as testnet.
 */
#include "Chains/XRPL/Network.h"

#include "Utils/Url.h"

namespace tarnwell::xrpl {
namespace {

constexpr std::string_view mainnetExplorer = "https://livenet.xrpl.org";
constexpr std::string_view testnetExplorer = "https://testnet.xrpl.org";

} // namespace

std::string_view Network::rawValue() const { return value_ == mainnet ? "mainnet" : "testnet"; }

// The inverse of rawValue; matching is case-sensitive, so "Mainnet" or " mainnet" gives nullopt.
std::optional<Network> Network::fromRawValue(std::string_view text)
{
    if (text == "mainnet") return mainnet;
    if (text == "testnet") return testnet;
    return std::nullopt;
}

std::string_view Network::displayName() const { return value_ == mainnet ? "XRP Ledger" : "XRPL Testnet"; }

std::string_view Network::rlusdIssuer() const
{
    return value_ == mainnet ? "rMxCKbEDwqr76QuheSUMdEGf4B9xJ8m5De" : "rQhWct2fv4Vc4KRjRgMrxa8xPN9Zx9iLKV";
}

std::string_view Network::apiURL() const
{
    return value_ == mainnet ? "https://s1.ripple.com:51234/" : "https://s.altnet.rippletest.net:51234/";
}

std::optional<std::string> Network::explorerTxURL(std::string_view hash) const
{
    // The text is checked with url::fits before it is appended, so text that cannot sit in an
    // address gives nullopt instead of a broken link.
    if (!url::fits(hash, url::Part::identifier)) return std::nullopt;
    const auto base = value_ == mainnet ? mainnetExplorer : testnetExplorer;
    return std::string(base) + "/transactions/" + std::string(hash);
}

std::optional<std::string> Network::explorerAddressURL(std::string_view address) const
{
    // Same check as for transaction pages, with the accounts path instead.
    if (!url::fits(address, url::Part::identifier)) return std::nullopt;
    const auto base = value_ == mainnet ? mainnetExplorer : testnetExplorer;
    return std::string(base) + "/accounts/" + std::string(address);
}

} // namespace tarnwell::xrpl
