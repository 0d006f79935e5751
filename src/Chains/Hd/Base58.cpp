/*
 * Converts between bytes and base-58 text by treating the input as one big-endian number and
 * re-basing it digit by digit. Each leading zero byte is written as the alphabet's first
 * character. The Check variants append a four-byte double-SHA-256 checksum before encoding, or
 * verify and strip it after decoding. All work is done by templates parametrised on the output
 * type, so the plain and secret entry points share one code path and differ only in whether the
 * result is a plain or a wiping container.
 */
#include "Chains/Hd/Base58.h"

#include "Platform/Crypto.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tarnwell::hd::base58 {

namespace {

constexpr std::size_t checksumLength = 4;

// Working buffers are always wiping ones: the same code serves secret payloads.
template <class Out>
Out encodeInto(ByteView data, std::string_view alphabet)
{
    // Leading zero bytes carry no numeric value, so they are counted and emitted as alphabet[0]
    // separately. For example, {0x00, 0x01} with the Bitcoin alphabet gives one zero, then digit
    // 1, for the output "12".
    std::size_t zeros = 0;
    while (zeros < data.size() && data[zeros] == 0) ++zeros;
    // log(256) / log(58) < 1.37
    SecureBytes digits((data.size() - zeros) * 138 / 100 + 1, 0);
    std::size_t used = 0;
    // digits holds the number in base 58 with its least significant digit at the end. Each input
    // byte multiplies it by 256 and adds the byte, with the carry moving towards the front. used
    // counts the significant digits so far, so untouched leading slots are skipped. The carry
    // stays below 256*58 and cannot overflow.
    for (std::size_t i = zeros; i < data.size(); ++i) {
        unsigned carry = data[i];
        std::size_t j = 0;
        for (; j < used || carry; ++j) {
            const std::size_t at = digits.size() - 1 - j;
            carry += 256u * digits[at];
            digits[at] = static_cast<std::uint8_t>(carry % 58);
            carry /= 58;
        }
        used = j;
        carry = 0;
    }
    Out out;
    out.reserve(zeros + used);
    out.append(zeros, alphabet[0]);
    // Copies only the used digits, so empty input gives empty text and all-zero input gives only
    // alphabet[0] characters.
    for (std::size_t k = digits.size() - used; k < digits.size(); ++k) out.push_back(alphabet[digits[k]]);
    return out;
}

template <class Out>
std::optional<Out> decodeInto(std::string_view text, std::string_view alphabet)
{
    // A reverse lookup table in which characters outside the alphabet map to -1 and make the whole
    // decode return nullopt.
    std::array<int, 256> value;
    value.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        value[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);

    std::size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == alphabet[0]) ++zeros;
    // log(58) / log(256) < 0.74
    SecureBytes bytes((text.size() - zeros) * 733 / 1000 + 1, 0);
    std::size_t used = 0;
    // The same scheme in reverse: each character multiplies the base-256 number by 58 and adds its
    // value, and the bytes are stored least significant last.
    for (std::size_t i = zeros; i < text.size(); ++i) {
        const int v = value[static_cast<unsigned char>(text[i])];
        if (v < 0) return std::nullopt;
        unsigned carry = static_cast<unsigned>(v);
        std::size_t j = 0;
        for (; j < used || carry; ++j) {
            const std::size_t at = bytes.size() - 1 - j;
            carry += 58u * bytes[at];
            bytes[at] = static_cast<std::uint8_t>(carry & 0xFF);
            carry >>= 8;
        }
        used = j;
    }
    // Zero bytes for the leading alphabet[0] characters, followed by the used tail of the buffer.
    Out out(zeros + used, 0);
    std::copy(bytes.end() - static_cast<std::ptrdiff_t>(used), bytes.end(),
              out.begin() + static_cast<std::ptrdiff_t>(zeros));
    return out;
}

// First four bytes of the double SHA-256 of `payload`; the full digest is wiped.
std::array<std::uint8_t, checksumLength> checksum(ByteView payload)
{
    Bytes digest = crypto::doubleSha256(payload);
    std::array<std::uint8_t, checksumLength> out{};
    std::copy_n(digest.begin(), checksumLength, out.begin());
    secureWipe(digest.data(), digest.size());
    return out;
}

template <class Out>
Out encodeCheckInto(ByteView payload, std::string_view alphabet)
{
    // Payload and checksum are joined in a wiping buffer because the payload may be a private key.
    SecureBytes full(payload.begin(), payload.end());
    const auto sum = checksum(payload);
    full.insert(full.end(), sum.begin(), sum.end());
    return encodeInto<Out>(full, alphabet);
}

template <class Out>
std::optional<Out> decodeCheckInto(std::string_view text, std::string_view alphabet)
{
    // Always decoded into a wiping buffer. Text holding fewer than four bytes cannot carry a
    // checksum and fails, and a checksum mismatch also gives nullopt, never an exception.
    auto full = decodeInto<SecureBytes>(text, alphabet);
    if (!full || full->size() < checksumLength) return std::nullopt;
    const ByteView payload(full->data(), full->size() - checksumLength);
    const auto sum = checksum(payload);
    if (!std::equal(sum.begin(), sum.end(), full->end() - checksumLength)) return std::nullopt;
    return Out(payload.begin(), payload.end());
}

} // namespace

std::string encode(ByteView data, std::string_view alphabet) { return encodeInto<std::string>(data, alphabet); }

std::optional<Bytes> decode(std::string_view text, std::string_view alphabet)
{
    return decodeInto<Bytes>(text, alphabet);
}

std::string encodeCheck(ByteView payload, std::string_view alphabet)
{
    return encodeCheckInto<std::string>(payload, alphabet);
}

std::optional<Bytes> decodeCheck(std::string_view text, std::string_view alphabet)
{
    return decodeCheckInto<Bytes>(text, alphabet);
}

SecureString encodeCheckSecret(ByteView payload, std::string_view alphabet)
{
    return encodeCheckInto<SecureString>(payload, alphabet);
}

std::optional<SecureBytes> decodeCheckSecret(std::string_view text, std::string_view alphabet)
{
    return decodeCheckInto<SecureBytes>(text, alphabet);
}

} // namespace tarnwell::hd::base58
