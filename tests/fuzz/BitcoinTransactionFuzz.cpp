// Raw Bitcoin transactions as Esplora and the wallet's database hand them over.
#include "Chains/Bitcoin/Transaction.h"

#include <cstddef>
#include <cstdint>
#include <exception>

using namespace tarnwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto tx = btc::Transaction::parse(ByteView(data, size));
        static_cast<void>(tx.txid());
        static_cast<void>(tx.serialize());
    } catch (const std::exception&) {
    }
    return 0;
}
