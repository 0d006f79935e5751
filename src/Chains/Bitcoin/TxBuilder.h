#pragma once

#include "Chains/Bitcoin/Psbt.h"
#include "Chains/Bitcoin/Wallet.h"

#include <cstdint>
#include <optional>

namespace tarnwell::btc {

// Builds an unsigned payment from a watch-only wallet.
//
// Choices of this wallet:
// - Coins: confirmed and mature ones, and unconfirmed ones only when they are our own change.
// - Selection is deterministic: largest value first, ties by txid and output index, until
//   the amount and the fee are covered.
// - Version 2, every input signals replace-by-fee (sequence 0xfffffffd), lock time at the
//   last known tip height against fee sniping.
// - Change goes to the lowest unused internal address; change below its dust limit is left
//   to the fee. A payment below the recipient script's dust limit is refused.
// - Outputs: the payment first, then the change.
class TxBuilder {
public:
    // sat/vB; a rate of 0 counts as 1, so no zero-fee transaction is ever built.
    TxBuilder& feeRate(std::uint64_t satPerVbyte);
    TxBuilder& addRecipient(Bytes scriptPubKey, std::uint64_t amount);
    // Spends every spendable coin and pays all of it, less the fee, to the script.
    TxBuilder& drainTo(Bytes scriptPubKey);

    // May reveal a change address in `wallet` (staged, not persisted). Throws BitcoinError
    // with a readable reason (insufficient funds, dust).
    Psbt finish(Wallet& wallet) const;

    static std::uint64_t dustLimit(ByteView scriptPubKey);
    // vbytes of a transaction spending `inputs` P2WPKH coins to these output scripts.
    static std::size_t estimateVsize(std::size_t inputs, const std::vector<std::size_t>& outputScriptSizes);

private:
    std::uint64_t feeRate_ = 1;
    std::optional<TxOut> recipient_;
    std::optional<Bytes> drainTo_;
};

} // namespace tarnwell::btc
