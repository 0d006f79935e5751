#include "App/State/WalletContext.h"

namespace tarnwell {

std::shared_ptr<RPCService> WalletContext::makeRPC(Network network) const
{
    return std::make_shared<RPCService>(rpcURLs(network, *preferences()), http(), clock());
}

} // namespace tarnwell
