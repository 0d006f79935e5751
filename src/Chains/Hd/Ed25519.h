#pragma once

#include "Platform/SecureBytes.h"

namespace tarnwell::hd::ed25519 {

// 32-byte public key of a 32-byte private seed (libsodium).
Bytes publicKey(ByteView seed32);
// 64-byte detached signature of `message` by the key of `seed32`.
Bytes sign(ByteView message, ByteView seed32);
bool verify(ByteView message, ByteView signature64, ByteView publicKey32);

} // namespace tarnwell::hd::ed25519
