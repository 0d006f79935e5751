/*
 * Implements the bech32 and bech32m string codes and the segwit address layer over them. encode
 * and decode share one checksum: the expanded human-readable part followed by the 5-bit values
 * runs through polymod. The two encodings differ only in the constant the result is XORed with or
 * compared to. convertBits regroups bytes into 5-bit values and back. decodeSegwit and
 * encodeSegwit add the witness version and program-length rules, and encodeSegwit checks its own
 * output by decoding it again.
 */
#include "Chains/Bitcoin/Bech32.h"

#include <cctype>

namespace tarnwell::btc::bech32 {
namespace {

constexpr std::string_view charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::uint32_t bech32Constant = 1;
constexpr std::uint32_t bech32mConstant = 0x2bc830a3;

// Folds each 5-bit value into a 30-bit remainder: it shifts the value in, then XORs in the
// matching generator word for each of the five bits that fell off the top.
std::uint32_t polymod(const std::vector<std::uint8_t>& values)
{
    static constexpr std::uint32_t generator[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    std::uint32_t chk = 1;
    for (std::uint8_t v : values) {
        std::uint32_t top = chk >> 25;
        chk = ((chk & 0x1ffffff) << 5) ^ v;
        for (int i = 0; i < 5; ++i)
            if ((top >> i) & 1) chk ^= generator[i];
    }
    return chk;
}

// Each character's top three bits, then a zero, then each character's low five bits: "bc" becomes
// 3, 3, 0, 2, 3.
std::vector<std::uint8_t> expandHrp(std::string_view hrp)
{
    std::vector<std::uint8_t> out;
    out.reserve(hrp.size() * 2 + 1);
    for (char c : hrp) out.push_back(static_cast<std::uint8_t>(c) >> 5);
    out.push_back(0);
    for (char c : hrp) out.push_back(static_cast<std::uint8_t>(c) & 31);
    return out;
}

std::uint32_t constantOf(Encoding encoding) { return encoding == Encoding::bech32 ? bech32Constant : bech32mConstant; }

} // namespace

std::string encode(std::string_view hrp, const std::vector<std::uint8_t>& values, Encoding encoding)
{
    std::vector<std::uint8_t> data = expandHrp(hrp);
    data.insert(data.end(), values.begin(), values.end());
    // Six zero values make room for the checksum. XORing with the constant makes the remainder of
    // the whole finished string equal that constant, which is what decode tests. Every value must
    // be below 32 to index the charset.
    data.insert(data.end(), 6, 0);
    std::uint32_t mod = polymod(data) ^ constantOf(encoding);
    std::string out(hrp);
    out += '1';
    for (std::uint8_t v : values) out += charset[v];
    for (int i = 0; i < 6; ++i) out += charset[(mod >> (5 * (5 - i))) & 31];
    return out;
}

std::optional<Decoded> decode(std::string_view text)
{
    if (text.size() > 90) return std::nullopt;
    bool lower = false, upper = false;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 33 || u > 126) return std::nullopt;
        if (std::islower(u)) lower = true;
        if (std::isupper(u)) upper = true;
    }
    if (lower && upper) return std::nullopt;
    // The last '1' is the separator, so the human-readable part may itself hold '1'. That part
    // must be non-empty and must leave at least six characters for the checksum.
    auto sep = text.rfind('1');
    if (sep == std::string_view::npos || sep == 0 || sep + 7 > text.size()) return std::nullopt;
    Decoded result;
    for (char c : text.substr(0, sep)) result.hrp += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::uint8_t> values;
    for (char c : text.substr(sep + 1)) {
        auto pos = charset.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (pos == std::string_view::npos) return std::nullopt;
        values.push_back(static_cast<std::uint8_t>(pos));
    }
    std::vector<std::uint8_t> data = expandHrp(result.hrp);
    data.insert(data.end(), values.begin(), values.end());
    std::uint32_t mod = polymod(data);
    // Here the checksum is still part of the values, so a valid string leaves exactly one
    // encoding's constant as remainder, and that constant tells the encoding.
    if (mod == bech32Constant)
        result.encoding = Encoding::bech32;
    else if (mod == bech32mConstant)
        result.encoding = Encoding::bech32m;
    else
        return std::nullopt;
    values.resize(values.size() - 6);
    result.values = std::move(values);
    return result;
}

// Example, 8 to 5 bits with pad: the byte 0xff yields 31 with three bits left over, padded to
// (0xff << 2) & 31 = 28, giving [31, 28]. Without pad, those three non-zero leftover bits would
// fail.
std::optional<std::vector<std::uint8_t>> convertBits(const std::vector<std::uint8_t>& in, int from, int to, bool pad)
{
    std::uint32_t acc = 0;
    int bits = 0;
    const std::uint32_t maxv = (1u << to) - 1;
    std::vector<std::uint8_t> out;
    for (std::uint8_t value : in) {
        if (value >> from) return std::nullopt;
        acc = (acc << from) | value;
        bits += from;
        while (bits >= to) {
            bits -= to;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & maxv));
        }
    }
    if (pad) {
        if (bits) out.push_back(static_cast<std::uint8_t>((acc << (to - bits)) & maxv));
    } else if (bits >= from || ((acc << (to - bits)) & maxv)) {
        return std::nullopt;
    }
    return out;
}

std::optional<WitnessProgram> decodeSegwit(std::string_view hrp, std::string_view text)
{
    auto decoded = decode(text);
    // decode lowers the human-readable part, so hrp must be passed in lower case to match. The
    // first value is the witness version.
    if (!decoded || decoded->hrp != hrp || decoded->values.empty()) return std::nullopt;
    int version = decoded->values[0];
    if (version > 16) return std::nullopt;
    std::vector<std::uint8_t> rest(decoded->values.begin() + 1, decoded->values.end());
    auto program = convertBits(rest, 5, 8, false);
    if (!program || program->size() < 2 || program->size() > 40) return std::nullopt;
    if (version == 0 && program->size() != 20 && program->size() != 32) return std::nullopt;
    if ((version == 0) != (decoded->encoding == Encoding::bech32)) return std::nullopt;
    return WitnessProgram{version, Bytes(program->begin(), program->end())};
}

std::optional<std::string> encodeSegwit(std::string_view hrp, int version, ByteView program)
{
    if (version < 0 || version > 16) return std::nullopt;
    std::vector<std::uint8_t> values{static_cast<std::uint8_t>(version)};
    // With pad true and 8-bit input this regrouping cannot fail, which the dereference of groups
    // below relies on.
    auto groups = convertBits(std::vector<std::uint8_t>(program.begin(), program.end()), 8, 5, true);
    values.insert(values.end(), groups->begin(), groups->end());
    std::string out = encode(hrp, values, version == 0 ? Encoding::bech32 : Encoding::bech32m);
    // Decoding the result applies the version and length rules to the program, so a 41-byte
    // program, or a version-0 program of 25 bytes, gives nothing.
    if (!decodeSegwit(hrp, out)) return std::nullopt;
    return out;
}

} // namespace tarnwell::btc::bech32
