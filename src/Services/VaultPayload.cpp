/*
 * Encodes and decodes the vault's payload, a JSON object holding mnemonic and derivationPath
 * strings, and keeps every string in SecureString. encode writes the two keys in a fixed order
 * through appendEscaped. decode runs Reader, a single-pass parser with one cursor over a
 * string_view: payload reads the top object, string decodes escapes and surrogate pairs and copies
 * well-formed UTF-8 through, and skipValue walks over any other value within a nesting limit. Any
 * departure from strict JSON, any trailing text and any missing key makes decode answer nullopt.
 */
#include "Services/VaultPayload.h"

#include "Utils/Text.h"

namespace tarnwell {

namespace {

// Nesting limit for skipValue, which bounds its recursion on deeply nested input: a value that
// would sit at depth 33 fails.
constexpr int maximumDepth = 32;

void appendEscaped(SecureString& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

void appendUtf8(SecureString& out, char32_t cp)
{
    // Writes the shortest UTF-8 form of cp, so U+00E9 gives 0xC3 0xA9; string passes only values
    // up to U+10FFFF and never a lone surrogate.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A strict reader of one JSON text; every string lands in wiped memory.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) { }

    std::optional<VaultPayload> payload()
    {
        VaultPayload out;
        // Both flags must be set by the end; any other key is allowed and skipped.
        bool haveMnemonic = false, havePath = false;
        skipSpace();
        if (!take('{')) return std::nullopt;
        skipSpace();
        if (!take('}')) {
            while (true) {
                SecureString key;
                skipSpace();
                if (!string(key)) return std::nullopt;
                skipSpace();
                if (!take(':')) return std::nullopt;
                skipSpace();
                if (key == "mnemonic" || key == "derivationPath") {
                    // A repeated key is cleared and read again, so its last occurrence wins.
                    SecureString& target = key == "mnemonic" ? out.mnemonic : out.derivationPath;
                    target.clear();
                    if (!string(target)) return std::nullopt;
                    (key == "mnemonic" ? haveMnemonic : havePath) = true;
                } else if (!skipValue(1)) {
                    return std::nullopt;
                }
                skipSpace();
                if (take('}')) break;
                if (!take(',')) return std::nullopt;
            }
        }
        skipSpace();
        // Anything but whitespace after the closing brace is refused, and so is a missing key; an
        // empty object fails here.
        if (pos_ != text_.size() || !haveMnemonic || !havePath) return std::nullopt;
        return out;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    // Returns '\0' at the end of the text, and skipValue accepts no value starting with that
    // character.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool take(char c)
    {
        if (atEnd() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
    }

    std::optional<unsigned> hex4()
    {
        // Needs four characters left; pos_ never passes the text size, so the subtraction does not
        // wrap.
        if (text_.size() - pos_ < 4) return std::nullopt;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            // Each digit shifts in four bits, so "00e9" yields 0xE9.
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    // One well-formed UTF-8 sequence copied through: no overlong forms, surrogates or code
    // points above U+10FFFF.
    bool utf8Sequence(SecureString& out)
    {
        std::size_t next = pos_;
        const char32_t cp = text::nextCodePoint(text_, next);
        const std::string_view sequence = text_.substr(pos_, next - pos_);
        // The byte length the code point needs; a longer sequence is an overlong form.
        const std::size_t shortest = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        // A 0xFFFD result passes only when the bytes are U+FFFD's own encoding, so other bytes
        // that decode to it are refused, as are overlong, surrogate and out-of-range code points.
        if ((cp == 0xFFFD && sequence != "\xEF\xBF\xBD") || sequence.size() != shortest
            || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        out.append(sequence);
        pos_ = next;
        return true;
    }

    bool string(SecureString& out)
    {
        if (!take('"')) return false;
        // Room for the whole rest up front, so no partial copy lingers in the inline buffer
        // while the text is alive.
        out.reserve(out.size() + text_.size() - pos_);
        while (!atEnd()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            // JSON requires raw control bytes to be escaped, so they are refused here.
            if (c < 0x20) return false;
            // A non-ASCII byte is validated and copied along with the rest of its sequence.
            if (c >= 0x80) {
                if (!utf8Sequence(out)) return false;
                continue;
            }
            ++pos_;
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (atEnd()) return false;
            switch (text_[pos_++]) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                const auto unit = hex4();
                if (!unit) return false;
                char32_t cp = *unit;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false; // a lone low surrogate
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (!take('\\') || !take('u')) return false;
                    const auto low = hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            // Any other escape letter is invalid JSON.
            default: return false;
            }
        }
        // Reaching the end of the text without a closing quote is a failure.
        return false;
    }

    bool digits()
    {
        const std::size_t start = pos_;
        while (!atEnd() && peek() >= '0' && peek() <= '9') ++pos_;
        return pos_ > start;
    }

    bool number()
    {
        // JSON number grammar: an optional minus, then a lone 0 or digits not starting with 0,
        // then an optional fraction and exponent; the value itself is discarded.
        take('-');
        if (take('0')) {
            if (!atEnd() && peek() >= '0' && peek() <= '9') return false; // no leading zeros
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return true;
    }

    bool literal(std::string_view word)
    {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    bool skipValue(int depth)
    {
        if (depth > maximumDepth) return false;
        switch (peek()) {
        case '"': {
            // A skipped string is still fully validated, into a scratch buffer.
            SecureString scratch;
            return string(scratch);
        }
        case '{':
        case '[': {
            const bool object = peek() == '{';
            const char close = object ? '}' : ']';
            ++pos_;
            skipSpace();
            // An empty container closes at once and never reaches the deeper level.
            if (take(close)) return true;
            while (true) {
                skipSpace();
                if (object) {
                    SecureString key;
                    if (!string(key)) return false;
                    skipSpace();
                    if (!take(':')) return false;
                    skipSpace();
                }
                // Each element or member value counts one level deeper.
                if (!skipValue(depth + 1)) return false;
                skipSpace();
                if (take(close)) return true;
                if (!take(',')) return false;
            }
        }
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        // Any other first character is tried as a number, which refuses whatever cannot start one.
        default: return number();
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

SecureString VaultPayload::encode() const
{
    SecureString out;
    // The fixed text is 35 characters, so two values that need no escaping fit without the buffer
    // growing.
    out.reserve(64 + mnemonic.size() + derivationPath.size());
    out.append("{\"derivationPath\":");
    appendEscaped(out, derivationPath.view());
    out.append(",\"mnemonic\":");
    appendEscaped(out, mnemonic.view());
    out.push_back('}');
    return out;
}

// Each call builds a new Reader; the text only has to outlive the call.
std::optional<VaultPayload> VaultPayload::decode(std::string_view json) { return Reader(json).payload(); }

} // namespace tarnwell
