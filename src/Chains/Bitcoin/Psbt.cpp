/*
 * Computes a Psbt's fee as the spent outputs' values of its inputs less the transaction's output
 * values.
 */
#include "Chains/Bitcoin/Psbt.h"

#include "Chains/Bitcoin/BitcoinError.h"

#include <limits>

namespace tarnwell::btc {

std::uint64_t Psbt::fee() const
{
    // In 128 bits: sums of 64-bit amounts must not wrap.
    unsigned __int128 in = 0, out = 0;
    for (const Input& i : inputs) in += i.witnessUtxo.value;
    for (const TxOut& o : unsignedTx.outputs) out += o.value;
    if (out > in) throw BitcoinError("The transaction spends more than its inputs.");
    // This can only happen when the inputs alone sum past 2^64−1, for example two inputs each near
    // the 64-bit maximum.
    if (in - out > std::numeric_limits<std::uint64_t>::max()) throw BitcoinError("The transaction's fee is too large.");
    return static_cast<std::uint64_t>(in - out);
}

} // namespace tarnwell::btc
