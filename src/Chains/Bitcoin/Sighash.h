#pragma once

#include "Chains/Bitcoin/Transaction.h"

namespace tarnwell::btc {

inline constexpr std::uint32_t sighashAll = 1;

// BIP-143 signature hash of a version 0 witness input spending `amount` satoshis.
Bytes segwitV0Sighash(const Transaction& tx, std::size_t inputIndex, ByteView scriptCode, std::uint64_t amount,
                      std::uint32_t hashType = sighashAll);

} // namespace tarnwell::btc
