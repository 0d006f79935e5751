#pragma once

#include "Platform/SecureBytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::tron {

// Every Tron account id is one prefix byte and 20 bytes of key hash.
inline constexpr std::uint8_t addressPrefix = 0x41;
inline constexpr std::size_t addressLength = 21;

// The 21-byte account id of a secp256k1 public key (33 or 65 bytes): the prefix, then the
// last 20 bytes of Keccak-256 over the uncompressed key without its 0x04 byte.
// Throws hd::HdError when the key is not on the curve.
Bytes addressFromPublicKey(ByteView publicKey);

// Base58Check text of a 21-byte account id.
std::string encodeAddress(ByteView address);

// The 21 bytes of a Base58Check address when its checksum holds, it decodes to exactly
// 21 bytes and begins with the Tron prefix; nullopt otherwise. Nothing is trimmed.
std::optional<Bytes> decodeAddress(std::string_view text);

bool isValidAddress(std::string_view text);

} // namespace tarnwell::tron
