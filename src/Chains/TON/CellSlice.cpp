/*
 * Reads a cell's fields in the order they were stored, with separate cursors for bits and
 * references. Wider reads are made up of loadBit calls. loadUint and loadBytes check the remaining
 * length first, so they throw without moving the cursor.
 */
#include "Chains/TON/CellSlice.h"

#include "Chains/TON/TONError.h"

namespace tarnwell::ton {

CellSlice::CellSlice(CellRef cell) : cell_(std::move(cell))
{
    if (!cell_) {
        throw TONError("A cell reference is missing.");
    }
}

bool CellSlice::loadBit()
{
    if (bitPos_ >= cell_->bitLength()) {
        throw TONError("A cell ended before its last field.");
    }
    return cell_->bit(bitPos_++);
}

std::uint64_t CellSlice::loadUint(unsigned bits)
{
    if (bits > 64) {
        throw TONError("A field is wider than 64 bits.");
    }
    if (bits > remainingBits()) {
        throw TONError("A cell ended before its last field.");
    }
    std::uint64_t value = 0;
    for (unsigned i = 0; i < bits; ++i) {
        value = (value << 1) | (loadBit() ? 1 : 0);
    }
    return value;
}

std::int64_t CellSlice::loadInt(unsigned bits)
{
    if (bits == 0) {
        return 0;
    }
    const std::uint64_t raw = loadUint(bits);
    // Sign extension: when the top bit is set, the bits above the width are filled with ones. For
    // example, 8 bits reading 0xFF give -1.
    if (bits < 64 && (raw >> (bits - 1)) & 1) {
        return static_cast<std::int64_t>(raw | (~std::uint64_t{0} << bits));
    }
    return static_cast<std::int64_t>(raw);
}

Bytes CellSlice::loadBytes(std::size_t count)
{
    if (count * 8 > remainingBits()) {
        throw TONError("A cell ended before its last field.");
    }
    Bytes bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(loadUint(8));
    }
    return bytes;
}

BigUInt CellSlice::loadCoins()
{
    // Four bits give the byte count, then that many big-endian bytes follow; a count of 0 reads no
    // bytes.
    const auto length = static_cast<std::size_t>(loadUint(4));
    return bigint::fromBigEndian(loadBytes(length));
}

std::optional<Address> CellSlice::loadAddress()
{
    // Tag 00 is addr_none. Only tag 10 followed by a 0 anycast bit is read further.
    const std::uint64_t kind = loadUint(2);
    if (kind == 0) {
        return std::nullopt;
    }
    if (kind != 0b10 || loadBit()) {
        throw TONError("Only standard addresses are supported.");
    }
    Address address;
    address.workchain = static_cast<std::int8_t>(loadInt(8));
    const Bytes hash = loadBytes(32);
    std::copy(hash.begin(), hash.end(), address.hash.begin());
    return address;
}

CellRef CellSlice::loadRef()
{
    if (refPos_ >= cell_->refs().size()) {
        throw TONError("A cell ended before its last reference.");
    }
    return cell_->refs()[refPos_++];
}

// A 0 bit yields nullptr and leaves the reference cursor unchanged.
CellRef CellSlice::loadMaybeRef() { return loadBit() ? loadRef() : nullptr; }

} // namespace tarnwell::ton
