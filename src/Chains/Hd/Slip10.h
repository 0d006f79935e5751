#pragma once

#include "Platform/SecureBytes.h"

#include <cstdint>
#include <string_view>

namespace tarnwell::hd::slip10 {

// SLIP-10 for ed25519: every step hardened.
struct Ed25519Node {
    SecureBytes key;       // 32-byte private seed
    SecureBytes chainCode; // 32 bytes
};

Ed25519Node masterEd25519(ByteView seed);
// Throws HdError for an index without the hardened bit.
Ed25519Node deriveEd25519(const Ed25519Node& parent, std::uint32_t index);
// "m/44'/501'/0'/0'"; every level must be hardened. Throws HdError.
Ed25519Node derivePathEd25519(ByteView seed, std::string_view path);

} // namespace tarnwell::hd::slip10
