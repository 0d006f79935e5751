/*
 * Computes and checks descriptor checksums. Each body character's position in the input set feeds
 * its low five bits to a 40-bit polymod. Its high bits are packed three characters at a time into
 * one extra symbol. Eight more zero symbols and a final XOR with 1 give eight 5-bit checksum
 * characters.
 */
#include "Chains/Bitcoin/DescriptorChecksum.h"

#include <cstdint>

namespace tarnwell::btc {
namespace {

constexpr std::string_view inputCharset =
    "0123456789()[],'/*abcdefgh@:$%{}IJKLMNOPQRSTUVWXYZ&+-.;<=>?!^_|~ijklmnopqrstuvwxyzABCDEFGH`#\"\\ ";
constexpr std::string_view checksumCharset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

std::uint64_t polymod(std::uint64_t c, std::uint64_t value)
{
    std::uint64_t top = c >> 35;
    c = ((c & 0x7ffffffffULL) << 5) ^ value;
    if (top & 1) c ^= 0xf5dee51989ULL;
    if (top & 2) c ^= 0xa9fdca3312ULL;
    if (top & 4) c ^= 0x1bab10e32dULL;
    if (top & 8) c ^= 0x3706b1677aULL;
    if (top & 16) c ^= 0x644d626ffdULL;
    return c;
}

} // namespace

std::optional<std::string> descriptorChecksum(std::string_view body)
{
    std::uint64_t c = 1;
    std::uint64_t groups = 0;
    int groupCount = 0;
    for (char ch : body) {
        auto pos = inputCharset.find(ch);
        if (pos == std::string_view::npos) return std::nullopt;
        c = polymod(c, pos & 31);
        // Positions are below 96, so pos >> 5 is 0 to 2. Three of them pack as base-3 digits into
        // one value of at most 26.
        groups = groups * 3 + (pos >> 5);
        if (++groupCount == 3) {
            c = polymod(c, groups);
            groups = 0;
            groupCount = 0;
        }
    }
    if (groupCount > 0) c = polymod(c, groups);
    for (int i = 0; i < 8; ++i) c = polymod(c, 0);
    c ^= 1;
    std::string out;
    for (int i = 0; i < 8; ++i) out += checksumCharset[(c >> (5 * (7 - i))) & 31];
    return out;
}

std::optional<std::string> verifyDescriptorChecksum(std::string_view text, bool requireChecksum)
{
    auto hash = text.find('#');
    if (hash == std::string_view::npos) {
        // Without '#', the whole text is the body when allowed, but every character must still
        // belong to the descriptor set.
        if (requireChecksum || !descriptorChecksum(text)) return std::nullopt;
        return std::string(text);
    }
    std::string_view body = text.substr(0, hash);
    std::string_view given = text.substr(hash + 1);
    auto expected = descriptorChecksum(body);
    if (!expected || given != *expected) return std::nullopt;
    return std::string(body);
}

} // namespace tarnwell::btc
