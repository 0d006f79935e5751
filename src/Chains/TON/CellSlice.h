#pragma once

#include "Chains/TON/Address.h"
#include "Chains/TON/Cell.h"
#include "Utils/BigUInt.h"

#include <optional>

namespace tarnwell::ton {

// Reads a cell front to back. Every load throws TONError past the end.
class CellSlice {
public:
    explicit CellSlice(CellRef cell);

    bool loadBit();
    std::uint64_t loadUint(unsigned bits);
    std::int64_t loadInt(unsigned bits);
    Bytes loadBytes(std::size_t count);
    BigUInt loadCoins();
    // addr_std (without anycast) or addr_none; other forms throw.
    std::optional<Address> loadAddress();
    CellRef loadRef();
    CellRef loadMaybeRef();

    std::size_t remainingBits() const noexcept { return cell_->bitLength() - bitPos_; }
    std::size_t remainingRefs() const noexcept { return cell_->refs().size() - refPos_; }

private:
    CellRef cell_;
    std::size_t bitPos_ = 0;
    std::size_t refPos_ = 0;
};

} // namespace tarnwell::ton
