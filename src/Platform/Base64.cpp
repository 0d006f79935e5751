/*
 * Encodes bytes as standard base64 and decodes it back strictly. Encoding packs each three bytes
 * into a 24-bit value read out as four 6-bit alphabet indexes. Decoding reverses this for each
 * four-character group and refuses anything a canonical encoder would not produce.
 */
#include "Platform/Base64.h"

namespace tarnwell::base64 {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
} // namespace

std::string encode(ByteView data)
{
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes reserve (6 / 3) * 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = data.size() - i;
    if (rest == 1) {
        const unsigned v = data[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Bytes> decode(std::string_view text)
{
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + static_cast<std::size_t>(j)];
            if (c == '=') {
                // Padding only at the end of the last group, at most two characters.
                if (!last || j < 2) return std::nullopt;
                ++padding;
                v[j] = 0;
                continue;
            }
            // A letter after "=" in the same group, as in "TW=E", is refused.
            if (padding > 0) return std::nullopt;
            v[j] = valueOf(c);
            if (v[j] < 0) return std::nullopt;
        }
        const unsigned bits = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
        // Padding bits must be zero so that each byte string has one encoding. "TWF=" carries the
        // same bytes as "TWE=" plus a set padding bit, so it is refused.
        if (padding == 2 && (bits & 0xFFFF)) return std::nullopt;
        if (padding == 1 && (bits & 0xFF)) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(bits >> 16));
        // Two "=" leave one byte, one "=" leaves two, none leaves three.
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(bits));
    }
    return out;
}

} // namespace tarnwell::base64
