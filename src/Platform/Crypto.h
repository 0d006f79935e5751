#pragma once

#include "Platform/SecureBytes.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace tarnwell::crypto {

// A primitive that failed inside the crypto library (never carries secret material).
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Bytes sha256(ByteView data);
Bytes sha512(ByteView data);
Bytes doubleSha256(ByteView data);
Bytes ripemd160(ByteView data);
Bytes hash160(ByteView data); // RIPEMD-160 of SHA-256
// Keccak-256 as Ethereum uses it (original padding 0x01), not SHA3-256.
Bytes keccak256(ByteView data);

SecureBytes hmacSha256(ByteView key, ByteView data);
SecureBytes hmacSha512(ByteView key, ByteView data);

// PBKDF2 with HMAC-SHA512; the iteration count is 64-bit. Throws CryptoError.
SecureBytes pbkdf2HmacSha512(ByteView password, ByteView salt, std::uint64_t iterations, std::size_t length);

inline constexpr std::size_t aesGcmNonceLength = 12;
inline constexpr std::size_t aesGcmTagLength = 16;

// AES-256-GCM without additional data. seal returns ciphertext followed by the tag.
Bytes aes256GcmSeal(ByteView key, ByteView nonce, ByteView plaintext);
// nullopt when authentication fails.
std::optional<SecureBytes> aes256GcmOpen(ByteView key, ByteView nonce, ByteView ciphertextAndTag);

} // namespace tarnwell::crypto
