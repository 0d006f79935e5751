/*
 * Character checks for building URLs. fits tests text against the characters one URL part allows,
 * percentEncode escapes every byte but the unreserved ones, and scheme reads the name before the
 * first colon. The sets follow the RFC 3986 groups of unreserved, sub-delimiter and
 * general-delimiter characters.
 */
#include "Utils/Url.h"

namespace tarnwell::url {
namespace {

bool isAlpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) noexcept { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isIn(char c, std::string_view set) noexcept { return set.find(c) != std::string_view::npos; }

constexpr std::string_view subDelims = "!$&'()*+,;=";
constexpr std::string_view genDelims = ":/?#[]@";

// Unreserved characters, sub-delimiters, ':', '@' and '/'; '%' is not among them, so path text can
// hold no escapes.
bool isPathChar(char c) noexcept { return isUnreserved(c) || isIn(c, subDelims) || c == ':' || c == '@' || c == '/'; }

} // namespace

bool isUnreserved(char c) noexcept { return isAlpha(c) || isDigit(c) || isIn(c, "-._~"); }

bool fits(std::string_view text, Part part) noexcept
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (part) {
        case Part::identifier:
            if (!isUnreserved(c)) return false;
            break;
        case Part::path:
            if (!isPathChar(c)) return false;
            break;
        case Part::fragment:
            if (isPathChar(c) || c == '?') break;
            // A '%' counts only with two hex digits after it, which are then skipped; "%4" or a
            // final "%" fails.
            if (c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
                i += 2;
                break;
            }
            return false;
        }
    }
    return true;
}

std::string percentEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (isUnreserved(c)) {
            out.push_back(c);
        } else {
            // Through unsigned char so bytes above 0x7F index the table correctly: a space gives
            // "%20", byte 0xC3 gives "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    }
    return out;
}

std::optional<std::string_view> scheme(std::string_view text) noexcept
{
    // Any byte outside URL characters, such as a space or a byte above 0x7F, refuses the whole
    // text, not only the scheme.
    for (const char c : text)
        if (!isUnreserved(c) && !isIn(c, subDelims) && !isIn(c, genDelims) && c != '%') return std::nullopt;
    const auto colon = text.find(':');
    // No colon, or a colon first (":x"), means no scheme; the name must then start with a letter
    // and hold only letters, digits and "+-.".
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = text.substr(0, colon);
    if (!isAlpha(name.front())) return std::nullopt;
    for (const char c : name)
        if (!isAlpha(c) && !isDigit(c) && !isIn(c, "+-.")) return std::nullopt;
    return name;
}

} // namespace tarnwell::url
