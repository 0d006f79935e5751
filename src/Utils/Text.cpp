/*
 * UTF-8 and ASCII text helpers. nextCodePoint decodes one code point and advances the position;
 * trimming and splitting walk the text with it and test each code point against
 * isWhitespaceCodePoint. Case folding touches only A-Z, and decimalUInt64 parses digits with an
 * overflow check.
 */
#include "Utils/Text.h"

#include <algorithm>
#include <limits>

namespace tarnwell::text {

bool isWhitespaceCodePoint(char32_t c) noexcept
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

char asciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::string asciiLowercase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept
{
    // std::equal over two full ranges also requires equal lengths, so "ab" and "abc" differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

char32_t nextCodePoint(std::string_view s, std::size_t& pos) noexcept
{
    // pos must be below s.size(); only the lead byte is read without a bound check.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    auto cont = [&](std::size_t i) -> int {
        if (pos + i >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[pos + i]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // The lead byte's high bits give the sequence length and its low bits the first value bits; a
    // stray continuation byte or a byte of 0xF8 and up is one invalid byte.
    int length = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const int c = cont(static_cast<std::size_t>(i));
        // A short or broken sequence consumes only its lead byte, so the bytes after it are read
        // again as code points of their own.
        if (c < 0) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | static_cast<char32_t>(c);
    }
    pos += static_cast<std::size_t>(length);
    return cp;
}

std::string_view trimWhitespaceAndNewlines(std::string_view text) noexcept
{
    std::size_t begin = 0;
    // Steps a copy, so begin stays on the first code point that is not white space.
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!isWhitespaceCodePoint(nextCodePoint(text, next))) break;
        begin = next;
    }
    std::size_t end = begin;
    std::size_t pos = begin;
    while (pos < text.size()) {
        const bool space = isWhitespaceCodePoint(nextCodePoint(text, pos));
        // end moves past each code point that is not white space, so trailing white space is left
        // out; all-white text gives an empty view.
        if (!space) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> splitWhitespace(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    std::size_t start = 0;
    while (pos < text.size()) {
        const std::size_t here = pos;
        // here is where the white code point starts and start moves past it, so a run of white
        // space yields no empty pieces.
        if (isWhitespaceCodePoint(nextCodePoint(text, pos))) {
            if (here > start) pieces.push_back(text.substr(start, here - start));
            start = pos;
        }
    }
    if (text.size() > start) pieces.push_back(text.substr(start));
    return pieces;
}

std::optional<std::uint64_t> decimalUInt64(std::string_view text) noexcept
{
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying: value*10+digit fits only when value is at most (max -
        // digit)/10, so "18446744073709551615" parses and "18446744073709551616" does not.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace tarnwell::text
