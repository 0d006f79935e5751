#pragma once

#include "Chains/Ethereum/Balances.h"
#include "Chains/Ethereum/EvmRpcClient.h"
#include "Chains/Ethereum/Network.h"

#include <stop_token>
#include <string_view>

namespace tarnwell::BalanceService {

// The native balance, then each of the network's tokens, one request after another.
// The first failure of the client ends the fetch; nothing partial is returned. A token
// answer that is not hex reads as zero.
Balances fetch(std::string_view address, EvmNetwork network, EvmRpcClient& rpc, std::stop_token stop = {});

} // namespace tarnwell::BalanceService
