/*
 * Computes a block's id from its header fields, along with the two reference values a transaction
 * copies from it.
 */
#include "Chains/Tron/BlockHeader.h"

#include "Chains/Tron/tron.pb.h"
#include "Platform/Crypto.h"

#include <string>

namespace tarnwell::tron {
namespace {

std::string asString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes bigEndian64(std::int64_t value)
{
    Bytes out(8);
    auto v = static_cast<std::uint64_t>(value);
    // Fills from the last byte back, so 70000 (0x11170) becomes 00 00 00 00 00 01 11 70; a
    // negative number is written as its two's complement.
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v & 0xFF);
        v >>= 8;
    }
    return out;
}

} // namespace

Bytes BlockHeader::blockId() const
{
    proto::BlockHeaderRaw raw;
    raw.set_timestamp(timestamp);
    raw.set_tx_trie_root(asString(txTrieRoot));
    raw.set_parent_hash(asString(parentHash));
    raw.set_number(number);
    raw.set_witness_address(asString(witnessAddress));
    raw.set_version(version);
    const std::string serialised = raw.SerializeAsString();
    const Bytes hash = crypto::sha256(asBytes(serialised));
    Bytes id = bigEndian64(number);
    // Appending hash bytes 8 to 31 keeps the id at 32 bytes, with the number in place of the
    // hash's first 8 bytes.
    id.insert(id.end(), hash.begin() + 8, hash.end());
    return id;
}

Bytes BlockHeader::refBlockBytes() const
{
    const Bytes number8 = bigEndian64(number);
    // These are the last two bytes of the number, so 70000 gives 11 70.
    return Bytes(number8.begin() + 6, number8.end());
}

Bytes BlockHeader::refBlockHash() const
{
    const Bytes id = blockId();
    return Bytes(id.begin() + 8, id.begin() + 16);
}

} // namespace tarnwell::tron
