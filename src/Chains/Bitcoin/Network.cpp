/*
 * Turns the two network values into raw text, display names and URLs by appending fixed paths to a
 * base the caller supplies. Signet paths sit under "/signet" on the same base, and only mainnet
 * gets a fallback service. params() returns one of two static parameter sets.
 */
#include "Chains/Bitcoin/Network.h"

namespace tarnwell::btc {

// Any value other than mainnet yields "signet". fromRawValue below inverts this by exact,
// case-sensitive match, and returns nothing for any other text.
std::string_view Network::rawValue() const { return value_ == mainnet ? "mainnet" : "signet"; }

std::optional<Network> Network::fromRawValue(std::string_view text)
{
    if (text == "mainnet") return Network(mainnet);
    if (text == "signet") return Network(signet);
    return std::nullopt;
}

std::string_view Network::displayName() const { return value_ == mainnet ? "Bitcoin" : "Bitcoin Signet"; }

std::string Network::esploraURL(std::string_view primaryBase) const
{
    // Example: base "X" gives "X/api" on mainnet and "X/signet/api" on signet.
    return std::string(primaryBase) + (value_ == mainnet ? "/api" : "/signet/api");
}

std::optional<std::string> Network::fallbackEsploraURL(std::string_view fallbackBase) const
{
    if (value_ != mainnet) return std::nullopt;
    return std::string(fallbackBase) + "/api";
}

std::string Network::feeAPI(std::string_view primaryBase) const
{
    // Built on esploraURL, so on signet this is "<base>/signet/api/v1/fees/recommended".
    return esploraURL(primaryBase) + "/v1/fees/recommended";
}

std::string Network::explorerTxURL(std::string_view txid, std::string_view primaryBase) const
{
    return std::string(primaryBase) + (value_ == mainnet ? "/tx/" : "/signet/tx/") + std::string(txid);
}

std::string Network::explorerAddressURL(std::string_view address, std::string_view primaryBase) const
{
    return std::string(primaryBase) + (value_ == mainnet ? "/address/" : "/signet/address/") + std::string(address);
}

const NetworkParams& params(Network network)
{
    // Function-local statics are initialised once, so the returned reference stays valid for the
    // rest of the program.
    static const NetworkParams bitcoin{"bc", 0x00, 0x05, 0, hd::KeyVersion::xpub, hd::KeyVersion::xprv, "bitcoin"};
    static const NetworkParams signet{"tb", 0x6f, 0xc4, 1, hd::KeyVersion::tpub, hd::KeyVersion::tprv, "signet"};
    return network == Network::mainnet ? bitcoin : signet;
}

} // namespace tarnwell::btc
