#pragma once

#include "Platform/SecureBytes.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Seals a secret under a password (PBKDF2-HMAC-SHA512 key, AES-256-GCM box) and opens it
// again. Decryption is the password check: there is no stored verifier.
namespace tarnwell::VaultCrypto {

inline constexpr std::int64_t currentVersion = 1;
inline constexpr std::uint32_t defaultIterations = 600000;
inline constexpr std::int64_t minimumIterations = 10000;
inline constexpr std::int64_t maximumIterations = 4294967295; // the largest unsigned 32-bit count
inline constexpr std::size_t saltLength = 32;
inline constexpr std::size_t keyLength = 32;

struct VaultFile {
    struct KDF {
        std::string algorithm; // "pbkdf2-hmac-sha512"
        std::int64_t iterations = 0;
        std::string salt; // Base64
        bool operator==(const KDF&) const = default;
    };

    std::int64_t version = 0;
    KDF kdf;
    std::string cipher;     // "aes-256-gcm"
    std::string ciphertext; // Base64 of nonce, ciphertext and tag
    bool operator==(const VaultFile&) const = default;
};

// Throws WalletError::internalError ("Entropy source unavailable.", "Key derivation failed.");
// a failure of the cipher itself passes through as its own error.
VaultFile seal(ByteView secret, std::string_view password, std::uint32_t iterations);

// The checks run in a fixed order and stop at the first failure: vaultCorrupted for the
// header fields, Base64 and iteration range (before any key derivation), wrongPassword for a
// short box or failed authentication.
SecureBytes open(const VaultFile& file, std::string_view password);

// The record as JSON (keys as named above) and back. fromJson accepts any layout and key
// order, ignores other keys, and answers nullopt when a key is missing or of the wrong type.
nlohmann::json toJson(const VaultFile& file);
std::optional<VaultFile> fromJson(std::string_view text);

} // namespace tarnwell::VaultCrypto
