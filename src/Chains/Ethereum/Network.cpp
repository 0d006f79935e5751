/*
 * Holds a fixed table of eleven EVM networks and answers lookups on it: each network's settings,
 * its stable string form, its explorer links, the fee oracle address for the fee models that have
 * one, and the endpoint list with a saved override first. rawValue uses the enum's numeric value
 * as an index into kRawValues. So the enum, kRawValues and allNetworks share one order, and a new
 * network must go in the same place in all three and in the table.
 */
#include "Chains/Ethereum/Network.h"

#include "Platform/Preferences.h"
#include "Utils/Url.h"

#include <map>

namespace tarnwell {
namespace {

// Builds a ChainConfig in field order; isTestnet defaults to false, so only an entry that passes
// true, as Base Sepolia does, is a testnet.
ChainConfig make(std::uint64_t chainID, std::string displayName, std::string nativeSymbol, std::string nativeName,
                 std::vector<std::string> rpcs, std::string explorer, FeeModel feeModel, bool isTestnet = false)
{
    return ChainConfig{chainID,
                       std::move(displayName),
                       std::move(nativeSymbol),
                       std::move(nativeName),
                       std::move(rpcs),
                       std::move(explorer),
                       feeModel,
                       isTestnet};
}

const std::map<EvmNetwork, ChainConfig>& configs()
{
    // A function-local static, built once on first call with thread-safe initialisation; every
    // EvmNetwork value has an entry, and each rpcs list is in failover order.
    static const std::map<EvmNetwork, ChainConfig> table = {
        {EvmNetwork::baseSepolia, make(84532, "Base Sepolia", "ETH", "Ether",
                                       {"https://sepolia.base.org", "https://base-sepolia-rpc.publicnode.com"},
                                       "https://sepolia.basescan.org", FeeModel::opStackL1Fee, true)},
        {EvmNetwork::baseMainnet,
         make(8453, "Base", "ETH", "Ether", {"https://base-rpc.publicnode.com", "https://mainnet.base.org"},
              "https://basescan.org", FeeModel::opStackL1Fee)},
        {EvmNetwork::ethereum,
         make(1, "Ethereum", "ETH", "Ether",
              {"https://ethereum-rpc.publicnode.com", "https://eth.llamarpc.com", "https://eth.drpc.org"},
              "https://etherscan.io", FeeModel::eip1559)},
        {EvmNetwork::arbitrum, make(42161, "Arbitrum One", "ETH", "Ether",
                                    {"https://arbitrum-one-rpc.publicnode.com", "https://arb1.arbitrum.io/rpc"},
                                    "https://arbiscan.io", FeeModel::arbitrumInclusive)},
        {EvmNetwork::optimism,
         make(10, "OP Mainnet", "ETH", "Ether", {"https://optimism-rpc.publicnode.com", "https://mainnet.optimism.io"},
              "https://optimistic.etherscan.io", FeeModel::opStackL1Fee)},
        {EvmNetwork::polygon, make(137, "Polygon", "POL", "Polygon Ecosystem Token",
                                   {"https://polygon-bor-rpc.publicnode.com", "https://polygon.drpc.org"},
                                   "https://polygonscan.com", FeeModel::eip1559)},
        {EvmNetwork::bnb,
         make(56, "BNB Chain", "BNB", "BNB", {"https://bsc-rpc.publicnode.com", "https://bsc-dataseed.bnbchain.org"},
              "https://bscscan.com", FeeModel::zeroBaseFee)},
        {EvmNetwork::avalanche,
         make(43114, "Avalanche C-Chain", "AVAX", "Avalanche",
              {"https://avalanche-c-chain-rpc.publicnode.com", "https://api.avax.network/ext/bc/C/rpc"},
              "https://snowtrace.io", FeeModel::eip1559)},
        {EvmNetwork::gnosis, make(100, "Gnosis", "xDAI", "xDAI (dollar-pegged)",
                                  {"https://gnosis-rpc.publicnode.com", "https://rpc.gnosischain.com"},
                                  "https://gnosisscan.io", FeeModel::eip1559)},
        {EvmNetwork::linea,
         make(59144, "Linea", "ETH", "Ether", {"https://linea-rpc.publicnode.com", "https://rpc.linea.build"},
              "https://lineascan.build", FeeModel::lineaPinnedBase)},
        {EvmNetwork::scroll,
         make(534352, "Scroll", "ETH", "Ether", {"https://scroll-rpc.publicnode.com", "https://rpc.scroll.io"},
              "https://scrollscan.com", FeeModel::scrollL1Fee)},
    };
    return table;
}

// Indexed by the enum's numeric value, so ethereum, value 2, reads "ethereum"; the order must
// match EvmNetwork's declaration.
constexpr std::array<std::string_view, 11> kRawValues = {"baseSepolia", "baseMainnet", "ethereum", "arbitrum",
                                                         "optimism",    "polygon",     "bnb",      "avalanche",
                                                         "gnosis",      "linea",       "scroll"};

} // namespace

const std::array<EvmNetwork, 11>& allNetworks()
{
    static constexpr std::array<EvmNetwork, 11> all = {
        EvmNetwork::baseSepolia, EvmNetwork::baseMainnet, EvmNetwork::ethereum, EvmNetwork::arbitrum,
        EvmNetwork::optimism,    EvmNetwork::polygon,     EvmNetwork::bnb,      EvmNetwork::avalanche,
        EvmNetwork::gnosis,      EvmNetwork::linea,       EvmNetwork::scroll};
    return all;
}

std::string_view rawValue(EvmNetwork network) { return kRawValues[static_cast<std::size_t>(network)]; }

std::optional<EvmNetwork> networkFromRawValue(std::string_view text)
{
    // A linear, case-sensitive search, so "Ethereum" or an unknown text gives nothing.
    for (EvmNetwork n : allNetworks())
        if (rawValue(n) == text) return n;
    return std::nullopt;
}

// at() throws std::out_of_range for a value missing from the table, which only an integer cast to
// EvmNetwork could give.
const ChainConfig& networkConfig(EvmNetwork network) { return configs().at(network); }

std::string rpcOverrideKey(EvmNetwork network) { return "tarnwell.rpcOverride." + std::string(rawValue(network)); }

std::vector<std::string> rpcURLs(EvmNetwork network, const Preferences& preferences)
{
    const auto& builtIn = networkConfig(network).rpcs;
    const auto stored = preferences.value(rpcOverrideKey(network));
    const std::string* text = stored ? std::get_if<std::string>(&*stored) : nullptr;
    if (!text || text->empty()) return builtIn;
    const auto scheme = url::scheme(*text);
    if (!scheme || !scheme->starts_with("http")) return builtIn;
    std::vector<std::string> urls{*text};
    urls.insert(urls.end(), builtIn.begin(), builtIn.end());
    return urls;
}

// Only the two L1-fee models map to an oracle address; every other fee model gives nothing.
std::optional<std::string> l1FeeOracle(EvmNetwork network)
{
    switch (networkConfig(network).feeModel) {
    case FeeModel::opStackL1Fee: return "0x420000000000000000000000000000000000000F";
    case FeeModel::scrollL1Fee: return "0x5300000000000000000000000000000000000002";
    default: return std::nullopt;
    }
}

std::string explorerTxURL(EvmNetwork network, std::string_view hash)
{
    return networkConfig(network).explorerBase + "/tx/" + std::string(hash);
}

std::string explorerAddressURL(EvmNetwork network, std::string_view address)
{
    return networkConfig(network).explorerBase + "/address/" + std::string(address);
}

} // namespace tarnwell
