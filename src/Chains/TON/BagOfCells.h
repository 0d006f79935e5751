#pragma once

#include "Chains/TON/Cell.h"

#include <vector>

namespace tarnwell::ton {

// The standard bag-of-cells format (magic b5ee9c72).
struct BagOfCellsOptions {
    bool withIndex = false;
    bool withCrc32c = true;
};

// One root; identical subtrees are stored once; parents come before children.
Bytes serializeBagOfCells(const CellRef& root, BagOfCellsOptions options = {});

// Reads a bag with exactly one root of ordinary cells, checking every length, index
// and (when present) the CRC-32C. Throws TONError for anything damaged.
CellRef parseBagOfCells(ByteView bytes);
std::vector<CellRef> parseBagOfCellsRoots(ByteView bytes);

} // namespace tarnwell::ton
