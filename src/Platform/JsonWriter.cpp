/*
 * Serialises an nlohmann::json value to text by hand, either indented or with no white space.
 * pretty and compact both start the recursive write at depth 0. write branches on the value's type
 * and descends into arrays and objects with depth + 1, which newline turns into two spaces per
 * level in the pretty form. Strings go through writeString, which checks every non-ASCII sequence
 * with utf8SequenceLength and escapes the rest; numbers go through std::to_chars. Object members
 * are sorted by key bytes first, so the output does not depend on the library's map order.
 */
#include "Platform/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace tarnwell::json {
namespace {

// Length of the UTF-8 sequence starting at `i`, or 0 when it is not well formed
// (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    // Converts to unsigned char so the comparisons with 0x80 and above also hold where char is
    // signed.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // low and high bound only the second byte; the leads E0, ED, F0 and F4 narrow them to refuse
    // overlong forms, surrogates and code points past U+10FFFF, e.g. ED A0 80 (U+D800) fails
    // because A0 > 9F.
    unsigned char low = 0x80, high = 0xBF;
    // Leads C0, C1, F5–FF and stray continuation bytes 80–BF all fall to the final return 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead == 0xE0)
        length = 3, low = 0xA0;
    else if (lead == 0xED)
        length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF)
        length = 3;
    else if (lead == 0xF0)
        length = 4, low = 0x90;
    else if (lead == 0xF4)
        length = 4, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3)
        length = 4;
    else
        return 0;
    // A sequence cut off by the end of the text is refused before any continuation byte is read
    // past the end.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

void writeString(std::string_view text, std::string& out)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            // The exception leaves `out` half written, but pretty and compact discard their local
            // string when it propagates.
            if (length == 0) throw std::invalid_argument("The text is not valid UTF-8.");
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

template <class Number>
void writeInteger(Number value, std::string& out)
{
    // Any 64-bit integer needs at most 20 digits plus a sign, so to_chars cannot run out of room
    // and its error is not checked.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Shortest text that reads back as the same double; always marked as a fraction
// ("1.0", not "1") so a reader keeps it a floating-point number.
void writeReal(double value, std::string& out)
{
    if (!std::isfinite(value)) {
        out += "null"; // JSON has no NaN or infinity
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    // Traced: 1.0 gives "1", so ".0" is added; -3.0 gives "-3.0"; 0.5 and 1e+20 already contain
    // '.' or 'e' and stay as they are.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void newline(bool pretty, int depth, std::string& out)
{
    if (!pretty) return;
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void write(const nlohmann::json& value, bool pretty, int depth, std::string& out)
{
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null:
    case Type::discarded: out += "null"; return;
    case Type::boolean: out += value.get<bool>() ? "true" : "false"; return;
    // Unsigned values get their own case so numbers above INT64_MAX keep their exact digits.
    case Type::number_integer: writeInteger(value.get<std::int64_t>(), out); return;
    case Type::number_unsigned: writeInteger(value.get<std::uint64_t>(), out); return;
    case Type::number_float: writeReal(value.get<double>(), out); return;
    case Type::string: writeString(value.get_ref<const std::string&>(), out); return;
    case Type::binary: throw std::invalid_argument("Binary values have no JSON form.");
    case Type::array: {
        // Empty containers return early so the pretty form never opens a line that has no members.
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            // Each element starts on its own line one level deeper, and the closing bracket goes
            // back to the parent's depth: [1,2] at depth 0 becomes "[\n  1,\n  2\n]".
            newline(pretty, depth + 1, out);
            write(element, pretty, depth + 1, out);
        }
        newline(pretty, depth, out);
        out += ']';
        return;
    }
    case Type::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        // Byte order of the UTF-8 keys, which is code point order.
        std::vector<const nlohmann::json::object_t::value_type*> members;
        // Pointers avoid copying member values; they stay valid because `value` is not changed
        // while it is written.
        for (const auto& member : value.get_ref<const nlohmann::json::object_t&>()) members.push_back(&member);
        std::sort(members.begin(), members.end(),
                  [](const auto* a, const auto* b) { return std::string_view(a->first) < std::string_view(b->first); });
        out += '{';
        bool first = true;
        for (const auto* member : members) {
            if (!first) out += ',';
            first = false;
            newline(pretty, depth + 1, out);
            writeString(member->first, out);
            out += pretty ? " : " : ":";
            write(member->second, pretty, depth + 1, out);
        }
        newline(pretty, depth, out);
        out += '}';
        return;
    }
    }
}

} // namespace

std::string pretty(const nlohmann::json& value)
{
    std::string out;
    write(value, true, 0, out);
    return out;
}

std::string compact(const nlohmann::json& value)
{
    std::string out;
    write(value, false, 0, out);
    return out;
}

} // namespace tarnwell::json
