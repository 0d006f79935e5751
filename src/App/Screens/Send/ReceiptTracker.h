#pragma once

#include "App/State/WalletContext.h"

#include <chrono>
#include <memory>
#include <string>

namespace tarnwell {

class EvmRpcClient;

// Follows one broadcast transfer until the network mines it: asks for the receipt every
// 3 seconds for up to 300 seconds (on the client's clock), then marks the history record
// confirmed or failed and refreshes the balances; without a receipt only the balances are
// refreshed. Runs on a pool of its own, independent of the sheet that started it; the
// program's quitting stops every tracking at its next wait.
class ReceiptTracker {
public:
    static constexpr std::chrono::seconds pollInterval{3};
    static constexpr std::chrono::seconds timeout{300};

    static void track(std::string hash, std::shared_ptr<EvmRpcClient> rpc, std::shared_ptr<WalletContext> context);
    // Blocks until every running tracking has ended.
    static void waitForAll();
    // Ends every running tracking at its next wait and blocks until they have ended: the
    // quitting program, and a state that goes without the program (its records go with it).
    static void stopAll();
};

} // namespace tarnwell
