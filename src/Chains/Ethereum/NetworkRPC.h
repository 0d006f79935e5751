#pragma once

#include "Chains/Ethereum/Network.h"
#include "Platform/Preferences.h"

#include <memory>

namespace tarnwell {

class Clock;
class EndpointChains;
class HttpClient;
class EvmRpcClient;

// A JSON-RPC client over the network's endpoint list (rpcURLs): a saved override first, used
// only once its eth_chainId is the network's, as `chains` remembers per URL. An override of
// another chain is passed over, and the client's firstEndpointRefusal() says so.
std::unique_ptr<EvmRpcClient> networkRPC(EvmNetwork network, const Preferences& preferences,
                                         std::shared_ptr<HttpClient> http, std::shared_ptr<Clock> clock,
                                         std::shared_ptr<EndpointChains> chains);

} // namespace tarnwell
