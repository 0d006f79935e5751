/*
 * Converts TON addresses between the Address struct and two text forms: the raw workchain:hex
 * form, and the 48-character Base64 form that carries a tag, the workchain, the 32-byte hash and a
 * CRC-16. parseAddress chooses the parser by whether the text contains a colon. Both parsers
 * return nullopt on any mismatch and never throw. toUserFriendly builds the same 36-byte layout
 * that parseFriendly checks, so a printed address reads back with the same flags.
 */
#include "Chains/TON/Address.h"

#include "Chains/TON/Checksums.h"
#include "Platform/Base64.h"
#include "Utils/Hex.h"

#include <algorithm>

namespace tarnwell::ton {

namespace {

// Tag byte values of the user-friendly form. The test-only flag is ORed into either tag, and
// parsing masks it off again.
constexpr std::uint8_t tagBounceable = 0x11;
constexpr std::uint8_t tagNonBounceable = 0x51;
constexpr std::uint8_t flagTestOnly = 0x80;
// 36 bytes encode to exactly 48 Base64 characters with no padding, so any other length is refused
// before decoding.
constexpr std::size_t friendlyLength = 48;

bool acceptedWorkchain(int workchain) { return workchain == 0 || workchain == -1; }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<ParsedAddress> parseRaw(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view wc = text.substr(0, colon);
    const std::string_view hex = text.substr(colon + 1);
    int workchain = 0;
    // The workchain is matched as exact text, so spellings such as "00" or "+0" fail.
    if (wc == "0") {
        workchain = 0;
    } else if (wc == "-1") {
        workchain = -1;
    } else {
        return std::nullopt;
    }
    // The digits are checked here as well as by Hex::data, and 64 digits must yield 32 bytes.
    if (hex.size() != 64 || !std::all_of(hex.begin(), hex.end(), isHexDigit)) {
        return std::nullopt;
    }
    const auto bytes = Hex::data(hex);
    if (!bytes || bytes->size() != 32) {
        return std::nullopt;
    }
    ParsedAddress parsed;
    parsed.address.workchain = static_cast<std::int8_t>(workchain);
    std::copy(bytes->begin(), bytes->end(), parsed.address.hash.begin());
    return parsed;
}

std::optional<ParsedAddress> parseFriendly(std::string_view text)
{
    if (text.size() != friendlyLength) {
        return std::nullopt;
    }
    // A text using both '-'/'_' and '+'/'/' is refused. After that check, mapping the URL-safe
    // characters to standard ones lets one decoder read either alphabet.
    const bool hasUrlSafe = text.find_first_of("-_") != std::string_view::npos;
    const bool hasStandard = text.find_first_of("+/") != std::string_view::npos;
    if (hasUrlSafe && hasStandard) {
        return std::nullopt;
    }
    std::string standard(text);
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    const auto bytes = base64::decode(standard);
    if (!bytes || bytes->size() != 36) {
        return std::nullopt;
    }
    // The CRC covers the tag, workchain and hash (bytes 0 to 33) and is stored big-endian in bytes
    // 34 and 35.
    const std::uint16_t crc = crc16Xmodem(ByteView(bytes->data(), 34));
    if ((*bytes)[34] != (crc >> 8) || (*bytes)[35] != (crc & 0xFF)) {
        return std::nullopt;
    }
    const std::uint8_t tag = (*bytes)[0];
    // Clearing the test-only flag leaves the base tag, which must be one of the two known values.
    // For example, a test-only bounceable tag yields tagBounceable.
    const std::uint8_t baseTag = tag & static_cast<std::uint8_t>(~flagTestOnly);
    if (baseTag != tagBounceable && baseTag != tagNonBounceable) {
        return std::nullopt;
    }
    const auto workchain = static_cast<std::int8_t>((*bytes)[1]);
    if (!acceptedWorkchain(workchain)) {
        return std::nullopt;
    }
    ParsedAddress parsed;
    parsed.userFriendly = true;
    parsed.bounceable = baseTag == tagBounceable;
    parsed.testOnly = (tag & flagTestOnly) != 0;
    parsed.address.workchain = workchain;
    std::copy(bytes->begin() + 2, bytes->begin() + 34, parsed.address.hash.begin());
    return parsed;
}

} // namespace

std::string Address::toRaw() const { return std::to_string(static_cast<int>(workchain)) + ":" + Hex::bare(hash); }

std::string Address::toUserFriendly(bool bounceable, bool testOnly, bool urlSafe) const
{
    Bytes bytes;
    bytes.reserve(36);
    std::uint8_t tag = bounceable ? tagBounceable : tagNonBounceable;
    if (testOnly) {
        tag |= flagTestOnly;
    }
    bytes.push_back(tag);
    bytes.push_back(static_cast<std::uint8_t>(workchain));
    bytes.insert(bytes.end(), hash.begin(), hash.end());
    const std::uint16_t crc = crc16Xmodem(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    std::string text = base64::encode(bytes);
    if (urlSafe) {
        std::replace(text.begin(), text.end(), '+', '-');
        std::replace(text.begin(), text.end(), '/', '_');
    }
    return text;
}

std::optional<ParsedAddress> parseAddress(std::string_view text)
{
    // A colon can only appear in the raw form, because neither Base64 alphabet contains one.
    if (text.find(':') != std::string_view::npos) {
        return parseRaw(text);
    }
    return parseFriendly(text);
}

bool isValidAddress(std::string_view text) { return parseAddress(text).has_value(); }

} // namespace tarnwell::ton
