#pragma once

#include "Platform/SecureBytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::hd {

inline constexpr std::uint32_t hardenedBit = 0x80000000u;

struct ExtendedPrivateKey {
    SecureBytes key;       // 32 bytes
    SecureBytes chainCode; // 32 bytes
    std::uint8_t depth = 0;
    std::uint32_t parentFingerprint = 0;
    std::uint32_t childNumber = 0;
};

struct ExtendedPublicKey {
    Bytes key;       // 33 bytes, compressed
    Bytes chainCode; // 32 bytes
    std::uint8_t depth = 0;
    std::uint32_t parentFingerprint = 0;
    std::uint32_t childNumber = 0;
    bool operator==(const ExtendedPublicKey&) const = default;
};

// Version bytes of the serialised forms.
enum class KeyVersion : std::uint32_t {
    xprv = 0x0488ADE4,
    xpub = 0x0488B21E,
    tprv = 0x04358394,
    tpub = 0x043587CF,
};

namespace bip32 {

// "m/44'/60'/0'/0/0" ("h" or "'" marks hardened) to indices. Throws HdError.
std::vector<std::uint32_t> parsePath(std::string_view path);

ExtendedPrivateKey masterKey(ByteView seed);
ExtendedPrivateKey derivePrivate(const ExtendedPrivateKey& parent, std::uint32_t index);
ExtendedPrivateKey derivePath(const ExtendedPrivateKey& root, std::string_view path);
ExtendedPrivateKey derivePath(const ExtendedPrivateKey& root, const std::vector<std::uint32_t>& path);
ExtendedPublicKey neuter(const ExtendedPrivateKey& key);
// Normal (non-hardened) indices only. Throws HdError.
ExtendedPublicKey derivePublic(const ExtendedPublicKey& parent, std::uint32_t index);
// First 4 bytes of HASH160 of the compressed public key, big-endian.
std::uint32_t fingerprint(const ExtendedPublicKey& key);

// Base58Check forms; parse throws HdError on a bad checksum, length or version.
SecureString serialize(const ExtendedPrivateKey& key, KeyVersion version = KeyVersion::xprv);
std::string serialize(const ExtendedPublicKey& key, KeyVersion version = KeyVersion::xpub);
ExtendedPrivateKey parsePrivate(std::string_view text, KeyVersion* version = nullptr);
ExtendedPublicKey parsePublic(std::string_view text, KeyVersion* version = nullptr);

} // namespace bip32
} // namespace tarnwell::hd
