/*
 * Accumulates bits, most significant first, into bytes along with a list of child references, and
 * turns them into a Cell with build(). Each typed store checks its value's range and the 1023-bit
 * limit, then writes through storeBit, which is the only method that grows the byte buffer.
 */
#include "Chains/TON/CellBuilder.h"

#include "Chains/TON/TONError.h"

namespace tarnwell::ton {

CellBuilder& CellBuilder::storeBit(bool bit)
{
    if (bits_ >= Cell::maxBits) {
        throw TONError("A cell holds at most 1023 bits.");
    }
    // A new zero byte is started at each byte boundary, so data_ always holds ceil(bits_ / 8)
    // bytes.
    if (bits_ % 8 == 0) {
        data_.push_back(0);
    }
    if (bit) {
        data_.back() |= static_cast<std::uint8_t>(0x80 >> (bits_ % 8));
    }
    ++bits_;
    return *this;
}

CellBuilder& CellBuilder::storeUint(std::uint64_t value, unsigned bits)
{
    // Width 64 is tested separately because shifting a 64-bit value by 64 is undefined. Width 0
    // accepts only the value 0 and writes nothing.
    if (bits > 64 || (bits < 64 && (value >> bits) != 0)) {
        throw TONError("A value does not fit its field.");
    }
    if (bits_ + bits > Cell::maxBits) {
        throw TONError("A cell holds at most 1023 bits.");
    }
    for (unsigned i = bits; i-- > 0;) {
        storeBit((value >> i) & 1);
    }
    return *this;
}

CellBuilder& CellBuilder::storeInt(std::int64_t value, unsigned bits)
{
    if (bits == 0 || bits > 64) {
        throw TONError("A value does not fit its field.");
    }
    if (bits < 64) {
        // This is the two's-complement range for the width. For example, 8 bits allow -128 to 127,
        // and -1 is stored as 0xFF after masking.
        const std::int64_t limit = std::int64_t{1} << (bits - 1);
        if (value < -limit || value >= limit) {
            throw TONError("A value does not fit its field.");
        }
    }
    const auto raw = static_cast<std::uint64_t>(value);
    const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1);
    return storeUint(raw & mask, bits);
}

CellBuilder& CellBuilder::storeBytes(ByteView bytes)
{
    if (bits_ + bytes.size() * 8 > Cell::maxBits) {
        throw TONError("A cell holds at most 1023 bits.");
    }
    for (std::uint8_t byte : bytes) {
        storeUint(byte, 8);
    }
    return *this;
}

CellBuilder& CellBuilder::storeBigUint(const BigUInt& value, unsigned bits)
{
    if (value < 0 || (value >> bits) != 0) {
        throw TONError("A value does not fit its field.");
    }
    if (bits_ + bits > Cell::maxBits) {
        throw TONError("A cell holds at most 1023 bits.");
    }
    // Bits are written from the highest index down, so the value is stored big-endian.
    for (unsigned i = bits; i-- > 0;) {
        storeBit(boost::multiprecision::bit_test(value, i));
    }
    return *this;
}

CellBuilder& CellBuilder::storeCoins(const BigUInt& value)
{
    const Bytes bytes = bigint::toBigEndian(value);
    // The 4-bit length field written next can count at most 15 bytes.
    if (value < 0 || bytes.size() > 15) {
        throw TONError("An amount is too large for a TON message.");
    }
    storeUint(bytes.size(), 4);
    return storeBytes(bytes);
}

CellBuilder& CellBuilder::storeAddress(const Address& address)
{
    // The address takes 267 bits in all: 2 tag bits, 1 anycast bit, 8 workchain bits and 256 hash
    // bits.
    storeUint(0b10, 2); // addr_std
    storeBit(false);    // no anycast
    storeInt(address.workchain, 8);
    return storeBytes(address.hash);
}

CellBuilder& CellBuilder::storeAddressNone() { return storeUint(0, 2); }

CellBuilder& CellBuilder::storeRef(CellRef cell)
{
    if (!cell) {
        throw TONError("A cell reference is missing.");
    }
    if (refs_.size() >= Cell::maxRefs) {
        throw TONError("A cell holds at most 4 references.");
    }
    refs_.push_back(std::move(cell));
    return *this;
}

CellBuilder& CellBuilder::storeMaybeRef(CellRef cell)
{
    if (!cell) {
        return storeBit(false);
    }
    storeBit(true);
    return storeRef(std::move(cell));
}

CellBuilder& CellBuilder::storeCellContents(const Cell& cell)
{
    // Both limits are checked before any copying, so a cell that does not fit leaves this builder
    // unchanged.
    if (bits_ + cell.bitLength() > Cell::maxBits) {
        throw TONError("A cell holds at most 1023 bits.");
    }
    if (refs_.size() + cell.refs().size() > Cell::maxRefs) {
        throw TONError("A cell holds at most 4 references.");
    }
    for (std::size_t i = 0; i < cell.bitLength(); ++i) {
        storeBit(cell.bit(i));
    }
    for (const CellRef& ref : cell.refs()) {
        storeRef(ref);
    }
    return *this;
}

// data_ and refs_ are copied into the new Cell, so the builder stays usable after build().
CellRef CellBuilder::build() const { return std::make_shared<const Cell>(data_, bits_, refs_); }

} // namespace tarnwell::ton
