#pragma once

#include "Chains/Bitcoin/Transaction.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnwell::btc {

struct BlockTime {
    std::uint32_t height = 0;
    std::uint64_t time = 0; // Unix seconds
    bool operator==(const BlockTime&) const = default;
};

// A transaction the wallet knows, with the outputs its inputs spend (as the server
// reported them) and where it stands in the chain.
struct WalletTx {
    Transaction tx;
    std::vector<std::optional<TxOut>> prevouts; // one per input; none for a coinbase
    std::optional<BlockTime> confirmed;
    std::uint64_t lastSeen = 0; // Unix seconds; meaningful while unconfirmed
    bool operator==(const WalletTx&) const = default;

    bool isCoinbase() const
    {
        return tx.inputs.size() == 1 && tx.inputs[0].prevout.vout == 0xffffffff
            && tx.inputs[0].prevout.txid == std::string(64, '0');
    }
};

} // namespace tarnwell::btc
