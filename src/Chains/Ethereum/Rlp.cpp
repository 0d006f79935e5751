/*
 * Encodes and decodes RLP items, which are byte strings or nested lists. Decoding rejects
 * non-canonical forms: a single byte below 0x80 wrapped in a header, a long-form length that would
 * fit the short form or starts with a zero byte, and bytes left after the top item. encode works
 * depth-first, encoding the children before the list header that counts their total size.
 */
#include "Chains/Ethereum/Rlp.h"

namespace tarnwell::eth::rlp {
namespace {

// A length up to 55 takes one byte, base plus length. A longer length takes base plus the count of
// its big-endian bytes, then those bytes: a 56-byte string gets 0xB8 0x38, and a 1024-byte list
// gets 0xF9 0x04 0x00.
void appendHeader(Bytes& out, std::size_t length, std::uint8_t shortBase, std::uint8_t longBase)
{
    if (length <= 55) {
        out.push_back(static_cast<std::uint8_t>(shortBase + length));
        return;
    }
    Bytes lengthBytes;
    for (std::size_t n = length; n > 0; n >>= 8)
        lengthBytes.insert(lengthBytes.begin(), static_cast<std::uint8_t>(n & 0xFF));
    out.push_back(static_cast<std::uint8_t>(longBase + lengthBytes.size()));
    out.insert(out.end(), lengthBytes.begin(), lengthBytes.end());
}

struct Cursor {
    ByteView bytes;
    std::size_t pos = 0;
};

std::size_t readLength(Cursor& c, std::size_t lengthOfLength)
{
    // Subtracting the position first keeps the bounds check from overflowing when lengthOfLength
    // is large.
    if (lengthOfLength > sizeof(std::size_t) || c.bytes.size() - c.pos < lengthOfLength)
        throw RlpError("RLP length runs past the end.");
    if (c.bytes[c.pos] == 0) throw RlpError("RLP length has a leading zero.");
    std::size_t length = 0;
    for (std::size_t i = 0; i < lengthOfLength; ++i) length = length << 8 | c.bytes[c.pos++];
    if (length <= 55) throw RlpError("RLP long form used for a short length.");
    return length;
}

Item decodeItem(Cursor& c, int depth)
{
    // Caps the recursion so deeply nested lists cannot exhaust the stack.
    if (depth > 64) throw RlpError("RLP nesting too deep.");
    if (c.pos >= c.bytes.size()) throw RlpError("RLP item missing.");
    const std::uint8_t first = c.bytes[c.pos++];
    auto take = [&](std::size_t length) {
        if (c.bytes.size() - c.pos < length) throw RlpError("RLP item runs past the end.");
        ByteView part = c.bytes.subspan(c.pos, length);
        c.pos += length;
        return part;
    };
    if (first < 0x80) return Item::string(Bytes{first});
    if (first <= 0xB7) {
        const ByteView part = take(first - 0x80u);
        if (part.size() == 1 && part[0] < 0x80) throw RlpError("RLP single byte not encoded as itself.");
        return Item::string(Bytes(part.begin(), part.end()));
    }
    if (first <= 0xBF) {
        const ByteView part = take(readLength(c, first - 0xB7u));
        return Item::string(Bytes(part.begin(), part.end()));
    }
    // The children are decoded inside the list's own payload, so a child that runs past the list's
    // stated length throws even when more bytes follow.
    const std::size_t length = first <= 0xF7 ? first - 0xC0u : readLength(c, first - 0xF7u);
    Cursor inner{take(length), 0};
    std::vector<Item> items;
    while (inner.pos < inner.bytes.size()) items.push_back(decodeItem(inner, depth + 1));
    return Item::list(std::move(items));
}

} // namespace

Item Item::integer(const BigUInt& value) { return Item::string(bigint::toBigEndian(value)); }

Bytes encodeString(ByteView bytes)
{
    Bytes out;
    if (bytes.size() == 1 && bytes[0] < 0x80) {
        out.push_back(bytes[0]);
        return out;
    }
    // Nine spare bytes cover the largest header: one prefix byte plus up to eight length bytes.
    out.reserve(bytes.size() + 9);
    appendHeader(out, bytes.size(), 0x80, 0xB7);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

Bytes encodeList(const std::vector<Bytes>& encodedItems)
{
    std::size_t length = 0;
    for (const auto& item : encodedItems) length += item.size();
    Bytes out;
    out.reserve(length + 9);
    appendHeader(out, length, 0xC0, 0xF7);
    for (const auto& item : encodedItems) out.insert(out.end(), item.begin(), item.end());
    return out;
}

Bytes encode(const Item& item)
{
    if (!item.isList()) return encodeString(item.bytes());
    std::vector<Bytes> encoded;
    encoded.reserve(item.items().size());
    for (const auto& child : item.items()) encoded.push_back(encode(child));
    return encodeList(encoded);
}

Item decode(ByteView bytes)
{
    Cursor c{bytes, 0};
    Item item = decodeItem(c, 0);
    if (c.pos != bytes.size()) throw RlpError("RLP has bytes after the item.");
    return item;
}

} // namespace tarnwell::eth::rlp
