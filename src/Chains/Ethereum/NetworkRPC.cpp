/*
 * Builds a network's RPC client over rpcURLs. Only when that list is longer than the built-in one,
 * which means a saved override leads it, does the client check that first endpoint's chain id
 * against the network's before using it.
 */
#include "Chains/Ethereum/NetworkRPC.h"

#include "Chains/Ethereum/EvmRpcClient.h"

namespace tarnwell {

std::unique_ptr<EvmRpcClient> networkRPC(EvmNetwork network, const Preferences& preferences,
                                         std::shared_ptr<HttpClient> http, std::shared_ptr<Clock> clock,
                                         std::shared_ptr<EndpointChains> chains)
{
    const ChainConfig& config = networkConfig(network);
    std::vector<std::string> urls = rpcURLs(network, preferences);
    const bool overridden = urls.size() > config.rpcs.size();
    auto client = std::make_unique<EvmRpcClient>(std::move(urls), std::move(http), std::move(clock));
    if (overridden) client->checkFirstEndpoint({config.chainID, config.displayName, std::move(chains)});
    return client;
}

} // namespace tarnwell
