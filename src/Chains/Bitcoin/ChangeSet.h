#pragma once

#include "Chains/Bitcoin/WalletTx.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace tarnwell::btc {

// What changed in a wallet since it was last written, or, read back from a store, the
// whole wallet. Writing it is additive: later values replace earlier ones.
struct ChangeSet {
    std::optional<std::string> network;
    std::optional<std::string> externalDescriptor;
    std::optional<std::string> internalDescriptor;
    std::optional<std::uint32_t> lastRevealedExternal;
    std::optional<std::uint32_t> lastRevealedInternal;
    std::optional<std::uint32_t> tipHeight;
    std::map<std::string, WalletTx> txs; // by txid
    std::set<std::string> removedTxs;

    bool empty() const
    {
        return !network && !externalDescriptor && !internalDescriptor && !lastRevealedExternal && !lastRevealedInternal
            && !tipHeight && txs.empty() && removedTxs.empty();
    }
    void merge(const ChangeSet& later);
};

} // namespace tarnwell::btc
