#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::text {

// The Unicode White_Space set: tab to carriage return, blank, next line, no-break space,
// the typographic spaces, line and paragraph separators, ideographic space.
bool isWhitespaceCodePoint(char32_t c) noexcept;

// Removes white space and line breaks (UTF-8) from both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view text) noexcept;

// Splits at every white-space character, dropping empty pieces.
std::vector<std::string_view> splitWhitespace(std::string_view text);

// Next code point of UTF-8 text at `pos`, advancing it; invalid bytes read as U+FFFD one byte at a time.
char32_t nextCodePoint(std::string_view text, std::size_t& pos) noexcept;

// The text with A-Z as a-z; other bytes as they are.
std::string asciiLowercase(std::string_view text);
// Whether the two are the same but for the case of A-Z.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;

// Decimal digits with an optional leading "+", within 64 bits; nothing for anything else.
std::optional<std::uint64_t> decimalUInt64(std::string_view text) noexcept;

} // namespace tarnwell::text
