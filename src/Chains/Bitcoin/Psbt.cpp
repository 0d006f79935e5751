#include "Chains/Bitcoin/Psbt.h"

#include "Chains/Bitcoin/BitcoinError.h"

namespace tarnwell::btc {

std::uint64_t Psbt::fee() const
{
    std::uint64_t in = 0, out = 0;
    for (const Input& i : inputs)
        in += i.witnessUtxo.value;
    for (const TxOut& o : unsignedTx.outputs)
        out += o.value;
    if (out > in)
        throw BitcoinError("The transaction spends more than its inputs.");
    return in - out;
}

} // namespace tarnwell::btc
