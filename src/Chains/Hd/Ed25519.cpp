/*
 * Wraps libsodium's ed25519 calls behind 32-byte seeds. publicKey and sign each rebuild
 * libsodium's 64-byte secret key from the seed, so callers only ever hold the seed, and verify
 * checks a detached signature against a 32-byte public key. libsodium is initialised lazily on
 * first use.
 */
#include "Chains/Hd/Ed25519.h"

#include "Chains/Hd/HdError.h"

#include <sodium.h>

namespace tarnwell::hd::ed25519 {

namespace {

void ensureSodium()
{
    // The function-local static runs sodium_init once per process and remembers a failure, so
    // every later call throws as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw HdError("libsodium unavailable.");
}

// libsodium's 64-byte secret key (seed followed by public key), kept in wiped memory.
SecureBytes expandedSecretKey(ByteView seed32, Bytes* publicKey)
{
    if (seed32.size() != crypto_sign_SEEDBYTES) throw HdError("An ed25519 seed has 32 bytes.");
    ensureSodium();
    Bytes pk(crypto_sign_PUBLICKEYBYTES);
    SecureBytes sk(crypto_sign_SECRETKEYBYTES);
    if (crypto_sign_seed_keypair(pk.data(), sk.data(), seed32.data()) != 0) throw HdError("Invalid ed25519 seed.");
    if (publicKey) *publicKey = std::move(pk);
    return sk;
}

} // namespace

Bytes publicKey(ByteView seed32)
{
    Bytes pk;
    expandedSecretKey(seed32, &pk);
    return pk;
}

Bytes sign(ByteView message, ByteView seed32)
{
    // The expanded key lives in SecureBytes only for the length of this call.
    const SecureBytes sk = expandedSecretKey(seed32, nullptr);
    Bytes signature(crypto_sign_BYTES);
    if (crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), sk.data()) != 0)
        throw HdError("Signing failed.");
    return signature;
}

bool verify(ByteView message, ByteView signature64, ByteView publicKey32)
{
    // Wrong sizes return false instead of throwing, so malformed input simply fails verification.
    if (signature64.size() != crypto_sign_BYTES || publicKey32.size() != crypto_sign_PUBLICKEYBYTES) return false;
    ensureSodium();
    return crypto_sign_verify_detached(signature64.data(), message.data(), message.size(), publicKey32.data()) == 0;
}

} // namespace tarnwell::hd::ed25519
