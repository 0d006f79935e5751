#pragma once

#include "Platform/SecureBytes.h"

#include <optional>

namespace tarnwell::hd::secp256k1 {

bool isValidPrivateKey(ByteView privateKey);
// 33-byte compressed or 65-byte uncompressed public key. Throws HdError for an invalid key.
Bytes publicKey(ByteView privateKey, bool compressed = true);
// Re-encodes a public key (33 or 65 bytes). Throws HdError when it is not on the curve.
Bytes serializePublicKey(ByteView publicKey, bool compressed);

// privateKey + tweak mod n; nullopt when the result is invalid (BIP-32's skip case).
std::optional<SecureBytes> privateKeyTweakAdd(ByteView privateKey, ByteView tweak32);
// publicKey + tweak*G, compressed; nullopt when invalid.
std::optional<Bytes> publicKeyTweakAdd(ByteView publicKey, ByteView tweak32);

struct RecoverableSignature {
    Bytes compact;  // 64 bytes r || s, s low
    int recoveryId; // 0 to 3
};
// RFC 6979 deterministic nonce, no extra entropy, low-S. Throws HdError.
RecoverableSignature signRecoverable(ByteView hash32, ByteView privateKey);
// The same signature in strict DER, low-S.
Bytes signDer(ByteView hash32, ByteView privateKey);
// The public key (65 bytes uncompressed) that made a recoverable signature, or nullopt.
std::optional<Bytes> recover(ByteView hash32, ByteView compact64, int recoveryId);
bool verifyDer(ByteView hash32, ByteView der, ByteView publicKey);

} // namespace tarnwell::hd::secp256k1
