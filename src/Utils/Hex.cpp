/*
 * Converts between hex text and bytes or 256-bit integers. dropPrefix removes an optional
 * lower-case "0x" before any parsing, nibble reads one digit, and output always uses lower-case
 * digits. abiWord pads or cuts bytes to a 32-byte word, and its integer form reuses the byte form.
 */
#include "Utils/Hex.h"
#include "Utils/HexQuantity.h"

namespace tarnwell::Hex {
namespace {
// Value 0 to 15 of one hex digit of either case; -1 marks anything else, and every caller turns
// that into no result.
int nibble(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
std::string_view dropPrefix(std::string_view text)
{
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') text.remove_prefix(2);
    return text;
}
} // namespace

std::optional<Bytes> data(std::string_view text)
{
    text = dropPrefix(text);
    Bytes out;
    out.reserve(text.size() / 2 + 1);
    std::size_t i = 0;
    // An odd count makes the first digit a byte of its own: "abc" gives 0x0a, 0xbc.
    if (text.size() % 2 == 1) {
        const int low = nibble(text[0]);
        if (low < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(low));
        i = 1;
    }
    for (; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return out;
}

std::optional<BigUInt> toInteger(std::string_view text)
{
    text = dropPrefix(text);
    // Leading zeros carry no value; past them, a 256-bit quantity has at most 64 digits, and an
    // endpoint that sends more is refused before any arithmetic.
    const std::size_t first = text.find_first_not_of('0');
    // Text of only zeros ("000") is zero; "0x00ff" is cut to "ff" before the length check, so
    // leading zeros never count towards the limit.
    if (first != std::string_view::npos)
        text.remove_prefix(first);
    else if (!text.empty())
        return BigUInt(0);
    if (text.size() > maxQuantityDigits) return std::nullopt;
    return bigint::parseHex(text);
}

std::string bare(ByteView bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

std::string string(ByteView bytes) { return "0x" + bare(bytes); }

std::string quantity(const BigUInt& value) { return "0x" + bigint::toHex(value); }

Bytes abiWord(ByteView bytes)
{
    // Example: a 20-byte address gets 12 zero bytes in front; 40 bytes keep bytes 8 to 39.
    if (bytes.size() >= 32) return Bytes(bytes.end() - 32, bytes.end());
    Bytes out(32 - bytes.size(), 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

Bytes abiWord(const BigUInt& value) { return abiWord(bigint::toBigEndian(value)); }

} // namespace tarnwell::Hex
