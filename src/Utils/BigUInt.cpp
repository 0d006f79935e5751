/*
 * Converts BigUInt values to and from decimal text, hex text and big-endian bytes, and builds
 * powers of ten. parseHex packs digits into bytes and hands them to fromBigEndian. The fixed-width
 * toBigEndian pads the minimal form, so the byte routines sit under both the hex reader and the
 * padded writer.
 */
#include "Utils/BigUInt.h"

#include <algorithm>
#include <stdexcept>

namespace tarnwell::bigint {

std::optional<BigUInt> parseDecimal(std::string_view digits)
{
    // Empty text is refused here, unlike in parseHex, where it gives zero; leading zeros just
    // multiply away, so "007" gives 7.
    if (digits.empty()) return std::nullopt;
    BigUInt value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<BigUInt> parseHex(std::string_view digits)
{
    // Through bytes, so the work grows with the length, not with its square.
    Bytes bytes((digits.size() + 1) / 2, 0);
    // For "abc", at starts at 1, so 'a' sits alone in byte 0 and 'b' and 'c' fill byte 1, giving
    // 0x0a 0xbc.
    std::size_t at = digits.size() % 2; // an odd count: the first digit stands alone in the first byte
    for (std::size_t i = 0; i < digits.size(); ++i, ++at) {
        const char c = digits[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return std::nullopt;
        // Each digit shifts the byte's earlier nibble up by four bits and adds itself.
        bytes[at / 2] = static_cast<std::uint8_t>(bytes[at / 2] << 4 | v);
    }
    return fromBigEndian(bytes);
}

std::string toDecimal(const BigUInt& value) { return value.str(); }

std::string toHex(const BigUInt& value)
{
    if (value == 0) return "0";
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    BigUInt v = value;
    while (v > 0) {
        // The low 4 bits give one digit and are then shifted off, so digits come out least
        // significant first, which is why the string is reversed afterwards.
        out += digits[static_cast<unsigned>(v & 0xF)];
        v >>= 4;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

Bytes toBigEndian(const BigUInt& value)
{
    Bytes out;
    // Zero yields an empty vector; otherwise export_bits writes whole bytes, most significant
    // first.
    if (value <= 0) return out;
    boost::multiprecision::export_bits(value, std::back_inserter(out), 8, true);
    return out;
}

Bytes toBigEndian(const BigUInt& value, std::size_t width)
{
    Bytes minimal = toBigEndian(value);
    // For example, 0x0102 at width 4 gives 00 00 01 02, and at width 1 it throws.
    if (minimal.size() > width) throw std::overflow_error("Value does not fit.");
    Bytes out(width - minimal.size(), 0);
    out.insert(out.end(), minimal.begin(), minimal.end());
    return out;
}

BigUInt fromBigEndian(ByteView bytes)
{
    BigUInt value = 0;
    // Empty input stays zero without calling import_bits.
    if (!bytes.empty()) boost::multiprecision::import_bits(value, bytes.begin(), bytes.end(), 8, true);
    return value;
}

BigUInt pow10(unsigned exponent)
{
    BigUInt value = 1;
    for (unsigned i = 0; i < exponent; ++i) value *= 10;
    return value;
}

} // namespace tarnwell::bigint
