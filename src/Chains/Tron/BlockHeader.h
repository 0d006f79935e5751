#pragma once

#include "Platform/SecureBytes.h"

#include <cstdint>

namespace tarnwell::tron {

// The header fields of a block as the HTTP API reports them under "raw_data".
struct BlockHeader {
    std::int64_t timestamp = 0; // milliseconds
    std::int64_t number = 0;
    std::int32_t version = 0;
    Bytes txTrieRoot;
    Bytes parentHash;
    Bytes witnessAddress;

    // 32 bytes: the block number (8 bytes, big-endian) over the first 8 bytes of the
    // SHA-256 of the serialised header.
    Bytes blockId() const;
    // TaPoS fields a transaction carries: bytes 6 and 7 of the big-endian number ...
    Bytes refBlockBytes() const;
    // ... and bytes 8 to 15 of the block id.
    Bytes refBlockHash() const;

    bool operator==(const BlockHeader&) const = default;
};

} // namespace tarnwell::tron
