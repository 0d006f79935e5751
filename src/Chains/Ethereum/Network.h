#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

class Preferences;

// The EVM networks the one EVM account is used on, in the settings screen's order.
enum class EvmNetwork {
    baseSepolia,
    baseMainnet,
    ethereum,
    arbitrum,
    optimism,
    polygon,
    bnb,
    avalanche,
    gnosis,
    linea,
    scroll
};

enum class FeeModel { eip1559, zeroBaseFee, opStackL1Fee, scrollL1Fee, arbitrumInclusive, lineaPinnedBase };

struct ChainConfig {
    std::uint64_t chainID; // every listed network's id fits; a signed transaction takes it as a BigUInt
    std::string displayName;
    std::string nativeSymbol;
    std::string nativeName;
    std::vector<std::string> rpcs; // built-in endpoints, failover order, never empty
    std::string explorerBase;      // scheme and host, no trailing slash
    FeeModel feeModel;
    bool isTestnet;
};

const std::array<EvmNetwork, 11>& allNetworks();

// The stable string form ("baseSepolia"), stored in preferences and history.
std::string_view rawValue(EvmNetwork network);
// Exact, case-sensitive match of a string form.
std::optional<EvmNetwork> networkFromRawValue(std::string_view text);

const ChainConfig& networkConfig(EvmNetwork network);

// "tarnwell.rpcOverride." followed by the string form.
std::string rpcOverrideKey(EvmNetwork network);
// The user's acceptable override first, then every built-in endpoint. Read afresh each call.
std::vector<std::string> rpcURLs(EvmNetwork network, const Preferences& preferences);

std::optional<std::string> l1FeeOracle(EvmNetwork network);
std::string explorerTxURL(EvmNetwork network, std::string_view hash);
std::string explorerAddressURL(EvmNetwork network, std::string_view address);

} // namespace tarnwell
