/*
 * Wraps libsecp256k1 for key checks, public-key encoding, tweak additions, and ECDSA signing,
 * recovery and verification. Every call goes through one shared context that is created and
 * randomized on first use. Functions that produce keys or signatures throw HdError on bad input.
 * The tweak, recover and verify functions report failure as nullopt or false, so callers can skip
 * a child key or reject a signature without catching.
 */
#include "Chains/Hd/Secp256k1.h"

#include "Chains/Hd/HdError.h"
#include "Platform/Random.h"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <array>
#include <memory>

namespace tarnwell::hd::secp256k1 {

namespace {

// Lets unique_ptr destroy the context with the library's own call.
struct ContextFree {
    void operator()(secp256k1_context* ctx) const noexcept { secp256k1_context_destroy(ctx); }
};

// One context for the process, blinded once with fresh randomness (side-channel
// protection for signing and key generation). Read-only afterwards, so threads may share it.
const secp256k1_context* context()
{
    // Static initialization runs once and is thread-safe; if the lambda throws, the next call to
    // context() tries again.
    static const std::unique_ptr<secp256k1_context, ContextFree> ctx = [] {
        std::unique_ptr<secp256k1_context, ContextFree> c(secp256k1_context_create(SECP256K1_CONTEXT_NONE));
        if (!c) throw HdError("secp256k1 context unavailable.");
        // The blinding seed is held in wiped memory and dropped when the lambda returns.
        SecureBytes seed = secureRandomBytes(32);
        if (!secp256k1_context_randomize(c.get(), seed.data())) throw HdError("secp256k1 context unavailable.");
        return c;
    }();
    return ctx.get();
}

secp256k1_pubkey parsePublicKey(ByteView publicKey)
{
    secp256k1_pubkey pk;
    // Only 33-byte compressed or 65-byte uncompressed encodings reach the parser; any other size
    // throws.
    if ((publicKey.size() != 33 && publicKey.size() != 65)
        || !secp256k1_ec_pubkey_parse(context(), &pk, publicKey.data(), publicKey.size()))
        throw HdError("Invalid public key.");
    return pk;
}

Bytes serialize(const secp256k1_pubkey& pk, bool compressed)
{
    Bytes out(compressed ? 33 : 65);
    // The length is passed in and out: the library writes the real size, and resize trims the
    // buffer to it.
    std::size_t length = out.size();
    secp256k1_ec_pubkey_serialize(context(), out.data(), &length, &pk,
                                  compressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    out.resize(length);
    return out;
}

void requireSigningInput(ByteView hash32, ByteView privateKey)
{
    if (hash32.size() != 32) throw HdError("A signature needs a 32-byte digest.");
    if (!isValidPrivateKey(privateKey)) throw HdError("Invalid private key.");
}

} // namespace

bool isValidPrivateKey(ByteView privateKey)
{
    // The size is checked first so the library never reads past a short buffer; seckey_verify
    // rejects zero and values not below the group order.
    return privateKey.size() == 32 && secp256k1_ec_seckey_verify(context(), privateKey.data()) == 1;
}

Bytes publicKey(ByteView privateKey, bool compressed)
{
    if (!isValidPrivateKey(privateKey)) throw HdError("Invalid private key.");
    secp256k1_pubkey pk;
    if (!secp256k1_ec_pubkey_create(context(), &pk, privateKey.data())) throw HdError("Invalid private key.");
    return serialize(pk, compressed);
}

Bytes serializePublicKey(ByteView publicKey, bool compressed)
{
    return serialize(parsePublicKey(publicKey), compressed);
}

std::optional<SecureBytes> privateKeyTweakAdd(ByteView privateKey, ByteView tweak32)
{
    if (tweak32.size() != 32 || !isValidPrivateKey(privateKey)) return std::nullopt;
    // Works on a wiped copy so the caller's key is left unchanged.
    SecureBytes out(privateKey.begin(), privateKey.end());
    // Fails when the tweak is not below the group order or the sum is zero.
    if (!secp256k1_ec_seckey_tweak_add(context(), out.data(), tweak32.data())) return std::nullopt;
    return out;
}

std::optional<Bytes> publicKeyTweakAdd(ByteView publicKey, ByteView tweak32)
{
    if (tweak32.size() != 32) return std::nullopt;
    secp256k1_pubkey pk;
    // Parses inline rather than through parsePublicKey, so a bad key gives nullopt instead of
    // throwing.
    if ((publicKey.size() != 33 && publicKey.size() != 65)
        || !secp256k1_ec_pubkey_parse(context(), &pk, publicKey.data(), publicKey.size()))
        return std::nullopt;
    if (!secp256k1_ec_pubkey_tweak_add(context(), &pk, tweak32.data())) return std::nullopt;
    // Always compressed: a 65-byte input yields a 33-byte result.
    return serialize(pk, true);
}

RecoverableSignature signRecoverable(ByteView hash32, ByteView privateKey)
{
    requireSigningInput(hash32, privateKey);
    secp256k1_ecdsa_recoverable_signature sig;
    // A null nonce function selects RFC 6979; no extra data keeps it deterministic.
    if (!secp256k1_ecdsa_sign_recoverable(context(), &sig, hash32.data(), privateKey.data(), nullptr, nullptr))
        throw HdError("Signing failed.");
    RecoverableSignature out{Bytes(64), 0};
    // Writes r || s into compact and the recovery id, 0 to 3, into recoveryId.
    secp256k1_ecdsa_recoverable_signature_serialize_compact(context(), out.compact.data(), &out.recoveryId, &sig);
    return out;
}

Bytes signDer(ByteView hash32, ByteView privateKey)
{
    requireSigningInput(hash32, privateKey);
    secp256k1_ecdsa_signature sig;
    // Uses the same default nonce and no extra data as signRecoverable, so one hash and key give
    // the same r and s in both forms.
    if (!secp256k1_ecdsa_sign(context(), &sig, hash32.data(), privateKey.data(), nullptr, nullptr))
        throw HdError("Signing failed.");
    // 72 bytes is the largest DER encoding; the buffer is then shrunk to the length the library
    // reports.
    Bytes der(72);
    std::size_t length = der.size();
    if (!secp256k1_ecdsa_signature_serialize_der(context(), der.data(), &length, &sig))
        throw HdError("Signing failed.");
    der.resize(length);
    return der;
}

std::optional<Bytes> recover(ByteView hash32, ByteView compact64, int recoveryId)
{
    // Sizes and the recovery id range are checked before any library call.
    if (hash32.size() != 32 || compact64.size() != 64 || recoveryId < 0 || recoveryId > 3) return std::nullopt;
    secp256k1_ecdsa_recoverable_signature sig;
    if (!secp256k1_ecdsa_recoverable_signature_parse_compact(context(), &sig, compact64.data(), recoveryId))
        return std::nullopt;
    secp256k1_pubkey pk;
    if (!secp256k1_ecdsa_recover(context(), &pk, &sig, hash32.data())) return std::nullopt;
    // Recovered keys are returned uncompressed, 65 bytes.
    return serialize(pk, false);
}

bool verifyDer(ByteView hash32, ByteView der, ByteView publicKey)
{
    if (hash32.size() != 32) return false;
    secp256k1_pubkey pk;
    if ((publicKey.size() != 33 && publicKey.size() != 65)
        || !secp256k1_ec_pubkey_parse(context(), &pk, publicKey.data(), publicKey.size()))
        return false;
    secp256k1_ecdsa_signature sig;
    if (!secp256k1_ecdsa_signature_parse_der(context(), &sig, der.data(), der.size())) return false;
    // The library verifies low-S only; accept a high-S encoding of the same signature.
    secp256k1_ecdsa_signature_normalize(context(), &sig, &sig);
    return secp256k1_ecdsa_verify(context(), &sig, hash32.data(), &pk) == 1;
}

} // namespace tarnwell::hd::secp256k1
