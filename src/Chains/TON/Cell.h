#pragma once

#include "Platform/SecureBytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarnwell::ton {

class Cell;
using CellRef = std::shared_ptr<const Cell>;

// A TON cell: up to 1023 data bits and four references. Immutable; its representation
// hash and depth are computed once, from the children's. Ordinary cells, and library
// cells (exotic, level 0), which stand for code published on the masterchain.
class Cell {
public:
    static constexpr std::size_t maxBits = 1023;
    static constexpr std::size_t maxRefs = 4;

    // `data` holds at least ceil(bitLength / 8) bytes; bits past bitLength are ignored.
    // Throws TONError past the limits or for a missing reference.
    Cell(ByteView data, std::size_t bitLength, std::vector<CellRef> refs);

    // The library cell that refers to the code whose representation hash is `codeHash`.
    static CellRef library(const std::array<std::uint8_t, 32>& codeHash);

private:
    struct ExoticKey { };

public:
    // Only Cell's own factories can name the key.
    Cell(ExoticKey, ByteView data, std::size_t bitLength);

    std::size_t bitLength() const noexcept { return bitLength_; }
    // ceil(bitLength / 8) bytes, unused low bits of the last byte zero.
    const Bytes& data() const noexcept { return data_; }
    const std::vector<CellRef>& refs() const noexcept { return refs_; }
    bool bit(std::size_t index) const noexcept;
    bool isExotic() const noexcept { return exotic_; }

    // The two descriptor bytes d1 (reference count, exotic flag) and d2 (data length in
    // half-bytes).
    std::array<std::uint8_t, 2> descriptors() const noexcept;
    // The data with the completion tag: a 1 bit and zeros up to the byte boundary
    // when the length is not a whole number of bytes.
    Bytes paddedData() const;

    const std::array<std::uint8_t, 32>& hash() const noexcept { return hash_; }
    std::uint16_t depth() const noexcept { return depth_; }

    // Cells are equal when their representation hashes are.
    bool operator==(const Cell& other) const noexcept { return hash_ == other.hash_; }

private:
    Cell(ByteView data, std::size_t bitLength, std::vector<CellRef> refs, bool exotic);

    Bytes data_;
    std::size_t bitLength_ = 0;
    std::vector<CellRef> refs_;
    std::array<std::uint8_t, 32> hash_{};
    std::uint16_t depth_ = 0;
    bool exotic_ = false;
};

} // namespace tarnwell::ton
