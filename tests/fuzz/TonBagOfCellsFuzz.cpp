// Bags of cells as TON answers carry them (a get-method's stack, an account's data).
#include "Chains/TON/BagOfCells.h"

#include <cstddef>
#include <cstdint>
#include <exception>

using namespace tarnwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ByteView bytes(data, size);
    try {
        static_cast<void>(ton::parseBagOfCellsRoots(bytes));
    } catch (const std::exception&) {
    }
    return 0;
}
