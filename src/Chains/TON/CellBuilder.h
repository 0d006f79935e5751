#pragma once

#include "Chains/TON/Address.h"
#include "Chains/TON/Cell.h"
#include "Utils/BigUInt.h"

#include <cstdint>

namespace tarnwell::ton {

// Appends bits and references, then makes a Cell. Every store throws TONError when
// the cell would overflow or the value does not fit its width.
class CellBuilder {
public:
    CellBuilder& storeBit(bool bit);
    CellBuilder& storeUint(std::uint64_t value, unsigned bits);
    CellBuilder& storeInt(std::int64_t value, unsigned bits);
    CellBuilder& storeBytes(ByteView bytes);
    // Arbitrary-width unsigned value (up to 256 bits here), big-endian.
    CellBuilder& storeBigUint(const BigUInt& value, unsigned bits);
    // VarUInteger 16 (Grams, Coins): a 4-bit byte count, then that many bytes.
    CellBuilder& storeCoins(const BigUInt& value);
    // MsgAddressInt addr_std without anycast.
    CellBuilder& storeAddress(const Address& address);
    // MsgAddress addr_none.
    CellBuilder& storeAddressNone();
    CellBuilder& storeRef(CellRef cell);
    // Maybe ^Cell: a 0 bit for none, else a 1 bit and the reference.
    CellBuilder& storeMaybeRef(CellRef cell);
    // Every bit and reference of `cell`.
    CellBuilder& storeCellContents(const Cell& cell);

    std::size_t bitLength() const noexcept { return bits_; }
    std::size_t refCount() const noexcept { return refs_.size(); }

    CellRef build() const;

private:
    Bytes data_;
    std::size_t bits_ = 0;
    std::vector<CellRef> refs_;
};

} // namespace tarnwell::ton
