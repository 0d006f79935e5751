/*
 * Builds immutable cells and computes each cell's representation hash and depth at construction.
 * The hash is SHA-256 over the descriptors, the data with its completion tag, each child's depth
 * as two big-endian bytes and then each child's hash, so every child must be fully built first.
 * Ordinary cells come from the public constructor, while library cells come only from
 * Cell::library through a private key type.
 */
#include "Chains/TON/Cell.h"

#include "Chains/TON/TONError.h"
#include "Platform/Crypto.h"

#include <algorithm>

namespace tarnwell::ton {

Cell::Cell(ByteView data, std::size_t bitLength, std::vector<CellRef> refs)
    : Cell(data, bitLength, std::move(refs), false)
{
}

CellRef Cell::library(const std::array<std::uint8_t, 32>& codeHash)
{
    Bytes data = {0x02}; // exotic cell type: library reference
    data.insert(data.end(), codeHash.begin(), codeHash.end());
    // The cell is one type byte followed by the 32-byte hash: 33 bytes, or 264 bits, with no
    // references.
    return std::make_shared<const Cell>(ExoticKey{}, data, data.size() * 8);
}

Cell::Cell(ExoticKey, ByteView data, std::size_t bitLength) : Cell(data, bitLength, {}, true) { }

Cell::Cell(ByteView data, std::size_t bitLength, std::vector<CellRef> refs, bool exotic)
    : bitLength_(bitLength), refs_(std::move(refs)), exotic_(exotic)
{
    if (bitLength > maxBits) {
        throw TONError("A cell holds at most 1023 bits.");
    }
    if (refs_.size() > maxRefs) {
        throw TONError("A cell holds at most 4 references.");
    }
    const std::size_t byteLength = (bitLength + 7) / 8;
    if (data.size() < byteLength) {
        throw TONError("Cell data is shorter than its bit length.");
    }
    data_.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(byteLength));
    if (bitLength % 8 != 0) {
        // Bits past bitLength are cleared so that equal contents give equal hashes. For example,
        // with bitLength 12 the second byte is masked with 0xF0.
        data_.back() &= static_cast<std::uint8_t>(0xFF << (8 - bitLength % 8));
    }

    Bytes representation;
    const auto d = descriptors();
    representation.insert(representation.end(), d.begin(), d.end());
    const Bytes padded = paddedData();
    representation.insert(representation.end(), padded.begin(), padded.end());
    std::uint16_t maxChildDepth = 0;
    for (const CellRef& ref : refs_) {
        if (!ref) {
            throw TONError("A cell reference is missing.");
        }
        maxChildDepth = std::max(maxChildDepth, ref->depth());
        representation.push_back(static_cast<std::uint8_t>(ref->depth() >> 8));
        representation.push_back(static_cast<std::uint8_t>(ref->depth() & 0xFF));
    }
    for (const CellRef& ref : refs_) {
        representation.insert(representation.end(), ref->hash().begin(), ref->hash().end());
    }
    if (!refs_.empty()) {
        // A leaf keeps depth 0, and a parent is one level deeper than its deepest child.
        if (maxChildDepth >= 1024) {
            throw TONError("A cell tree is deeper than 1024 levels.");
        }
        depth_ = static_cast<std::uint16_t>(maxChildDepth + 1);
    }
    const Bytes digest = crypto::sha256(representation);
    std::copy(digest.begin(), digest.end(), hash_.begin());
}

bool Cell::bit(std::size_t index) const noexcept
{
    if (index >= bitLength_) {
        return false;
    }
    return (data_[index / 8] >> (7 - index % 8)) & 1;
}

std::array<std::uint8_t, 2> Cell::descriptors() const noexcept
{
    const auto d1 = static_cast<std::uint8_t>(refs_.size() | (exotic_ ? 8 : 0));
    // Computes floor(bits/8) + ceil(bits/8), which is even for whole bytes and odd when the last
    // byte is partial. For example, 12 bits give 1 + 2 = 3.
    const auto d2 = static_cast<std::uint8_t>(bitLength_ / 8 + (bitLength_ + 7) / 8);
    return {d1, d2};
}

Bytes Cell::paddedData() const
{
    Bytes padded = data_;
    if (bitLength_ % 8 != 0) {
        // Sets the bit right after the last data bit. For 12 bits, 0x80 >> 4 = 0x08 is ORed into
        // the second byte.
        padded.back() |= static_cast<std::uint8_t>(0x80 >> (bitLength_ % 8));
    }
    return padded;
}

} // namespace tarnwell::ton
