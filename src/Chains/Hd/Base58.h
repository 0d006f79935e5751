#pragma once

#include "Platform/SecureBytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::hd::base58 {

inline constexpr std::string_view bitcoinAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
inline constexpr std::string_view rippleAlphabet = "rpshnaf39wBUDNEGHJKLM4PQRST7VWXYZ2bcdeCg65jkm8oFqi1tuvAxyz";

// `alphabet`: 58 distinct ASCII characters; its first one stands for a leading zero byte.
std::string encode(ByteView data, std::string_view alphabet = bitcoinAlphabet);
std::optional<Bytes> decode(std::string_view text, std::string_view alphabet = bitcoinAlphabet);
// Payload followed by the first 4 bytes of its double SHA-256.
std::string encodeCheck(ByteView payload, std::string_view alphabet = bitcoinAlphabet);
// Verifies and strips the checksum; nullopt on any failure.
std::optional<Bytes> decodeCheck(std::string_view text, std::string_view alphabet = bitcoinAlphabet);

// The same for secret payloads (extended private keys): every buffer is wiped.
SecureString encodeCheckSecret(ByteView payload, std::string_view alphabet = bitcoinAlphabet);
std::optional<SecureBytes> decodeCheckSecret(std::string_view text, std::string_view alphabet = bitcoinAlphabet);

} // namespace tarnwell::hd::base58
