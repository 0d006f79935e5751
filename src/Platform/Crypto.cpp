/*
 * Wraps OpenSSL for SHA-256, SHA-512, RIPEMD-160, HMAC and AES-256-GCM, and computes Keccak-256
 * and PBKDF2-HMAC-SHA512 itself. Digests go through the EVP interface by algorithm name, and
 * Keccak-256 runs its own sponge over keccakF. PBKDF2 keys two SHA-512 states once, then
 * compresses prepared blocks directly. Failures throw CryptoError, except in aes256GcmOpen, which
 * returns nullopt.
 */
#include "Platform/Crypto.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace tarnwell::crypto {
namespace {

// The deleters let unique_ptr free OpenSSL objects on every path, including when a failed step
// throws.
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdFree {
    void operator()(EVP_MD* m) const { EVP_MD_free(m); }
};

Bytes digest(const char* name, ByteView data)
{
    std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, name, nullptr));
    // A name the loaded providers cannot supply throws here rather than yielding a null digest.
    if (!md) throw CryptoError(std::string("Digest unavailable: ") + name);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md.get())));
    unsigned int len = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1
        || EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1
        || EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1)
        throw CryptoError(std::string("Digest failed: ") + name);
    // Trimmed to the length OpenSSL reports writing.
    out.resize(len);
    return out;
}

SecureBytes hmac(const EVP_MD* md, ByteView key, ByteView data)
{
    SecureBytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned int len = 0;
    // Gives HMAC a non-null key pointer even for a zero-length key.
    static const std::uint8_t empty = 0;
    if (!HMAC(md, key.empty() ? &empty : key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(),
              &len))
        throw CryptoError("HMAC failed.");
    out.resize(len);
    return out;
}

// Keccak-f[1600] with the original (pre-SHA-3) padding byte 0x01.
constexpr std::uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL, 0x000000000000808bULL,
    0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008aULL, 0x0000000000000088ULL,
    0x0000000080008009ULL, 0x000000008000000aULL, 0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL,
    0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};
// Rotation offsets and lane order of the combined rho and pi steps.
constexpr int kRho[24] = {1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 2, 14, 27, 41, 56, 8, 25, 43, 62, 18, 39, 61, 20, 44};
constexpr int kPi[24] = {10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4, 15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1};

// n is always between 1 and 62 here; a shift by 64 would be undefined.
inline std::uint64_t rotl(std::uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

void keccakF(std::uint64_t a[25])
{
    for (int round = 0; round < 24; ++round) {
        std::uint64_t c[5];
        // Theta: c holds the XOR of the five lanes of each column.
        for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
        for (int x = 0; x < 5; ++x) {
            const std::uint64_t d = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
            // Each lane takes the parity of the column to its left and, rotated by one bit, of the
            // column to its right.
            for (int y = 0; y < 25; y += 5) a[y + x] ^= d;
        }
        // Rho and pi together: starting from lane 1, each lane in turn moves to position kPi[i],
        // rotated by kRho[i], and the lane it displaces is carried forward.
        std::uint64_t t = a[1];
        for (int i = 0; i < 24; ++i) {
            const int j = kPi[i];
            const std::uint64_t next = a[j];
            a[j] = rotl(t, kRho[i]);
            t = next;
        }
        // Chi, row by row: each lane is XORed with the AND of the next lane's complement and the
        // lane after that. The row is copied first because its lanes are overwritten.
        for (int y = 0; y < 25; y += 5) {
            for (int x = 0; x < 5; ++x) c[x] = a[y + x];
            for (int x = 0; x < 5; ++x) a[y + x] = c[x] ^ (~c[(x + 1) % 5] & c[(x + 2) % 5]);
        }
        // Iota: only lane 0 takes the round constant.
        a[0] ^= kRoundConstants[round];
    }
}

} // namespace

Bytes sha256(ByteView data) { return digest("SHA256", data); }
Bytes sha512(ByteView data) { return digest("SHA512", data); }
Bytes doubleSha256(ByteView data) { return sha256(sha256(data)); }
Bytes ripemd160(ByteView data) { return digest("RIPEMD160", data); }
Bytes hash160(ByteView data) { return ripemd160(sha256(data)); }

Bytes keccak256(ByteView data)
{
    // The 200-byte state takes 136 bytes of input per block; the other 64 bytes are never touched
    // by input directly.
    constexpr std::size_t rate = 136;
    std::uint64_t state[25] = {};
    auto absorb = [&](const std::uint8_t* block) {
        for (std::size_t i = 0; i < rate / 8; ++i) {
            std::uint64_t lane = 0;
            // Each 8-byte group is read little-endian into one lane.
            for (int j = 7; j >= 0; --j) lane = (lane << 8) | block[i * 8 + static_cast<std::size_t>(j)];
            state[i] ^= lane;
        }
        keccakF(state);
    };
    std::size_t offset = 0;
    // Full blocks are absorbed as they are; whatever remains, possibly nothing, goes into a final
    // padded block.
    for (; offset + rate <= data.size(); offset += rate) absorb(data.data() + offset);
    std::uint8_t last[rate] = {};
    const std::size_t rest = data.size() - offset;
    for (std::size_t i = 0; i < rest; ++i) last[i] = data[offset + i];
    // There is always a padded block. An empty input, or one of exactly 136 bytes, ends with a
    // block holding only 0x01 at byte 0 and 0x80 at byte 135. With 135 leftover bytes, both marks
    // share byte 135 as 0x81.
    last[rest] ^= 0x01;
    last[rate - 1] ^= 0x80;
    absorb(last);
    Bytes out(32);
    // The 32-byte digest is the first four lanes written out little-endian.
    for (std::size_t i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(state[i / 8] >> (8 * (i % 8)));
    return out;
}

SecureBytes hmacSha256(ByteView key, ByteView data) { return hmac(EVP_sha256(), key, data); }
SecureBytes hmacSha512(ByteView key, ByteView data) { return hmac(EVP_sha512(), key, data); }

// OpenSSL 3 deprecates SHA512_CTX and SHA512_Transform, but its EVP interface can neither compress
// one block on a given state nor copy a state without allocating.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
SecureBytes pbkdf2HmacSha512(ByteView password, ByteView salt, std::uint64_t iterations, std::size_t length)
{
    // HMAC-SHA512 rounds over two hash states keyed once. After a block's first round every
    // message is one 64-byte digest, so both hashes of a round are a single block whose padding
    // is written once: a round is two compressions on the keyed states and nothing more. OpenSSL's
    // own PBKDF2 allocates and frees a context twice a round, which a vault's hundreds of
    // thousands of rounds pay for in every allocator that does more than hand memory back.
    constexpr std::size_t blockSize = SHA512_CBLOCK;
    constexpr std::size_t hashSize = SHA512_DIGEST_LENGTH;
    constexpr std::size_t words = hashSize / sizeof(SHA_LONG64);
    // Block indexes are 32-bit counters, so at most 0xffffffff blocks of 64 bytes can be derived.
    // Zero iterations or zero length are refused as well.
    if (iterations == 0 || length == 0 || length > hashSize * 0xffffffffull) throw CryptoError("PBKDF2 failed.");
    struct Work {
        SHA512_CTX inner, outer, round;
        std::uint8_t pad[blockSize];
        // A digest and the padding of the 192 bytes hashed with it after the keyed block.
        alignas(SHA_LONG64) std::uint8_t innerBlock[blockSize];
        alignas(SHA_LONG64) std::uint8_t outerBlock[blockSize];
        SHA_LONG64 sum[words];
    } work;
    const auto hashInto = [](SHA512_CTX& state, const void* data, std::size_t size) {
        // Zero-length updates are skipped, so an empty salt needs no data pointer.
        if (size != 0 && SHA512_Update(&state, data, size) != 1) throw CryptoError("PBKDF2 failed.");
    };
    // Whole words, not bytes: the next compression loads them as words, and a word read from
    // eight byte stores waits for all of them.
    const auto bigEndian = [](const SHA_LONG64* from, std::uint8_t* to) {
        for (std::size_t i = 0; i < words; ++i) {
            const SHA_LONG64 word = std::endian::native == std::endian::big ? from[i] : __builtin_bswap64(from[i]);
            std::memcpy(to + i * sizeof word, &word, sizeof word);
        }
    };
    // One padded block on a keyed state; its digest goes where the next compression reads it.
    const auto compress = [&](const SHA512_CTX& keyed, const std::uint8_t* block, std::uint8_t* digest) {
        // A compression needs only the chaining words of the keyed state, so only those are copied
        // into the scratch state.
        std::memcpy(work.round.h, keyed.h, sizeof work.round.h);
        SHA512_Transform(&work.round, block);
        bigEndian(work.round.h, digest);
    };
    SecureBytes out(length);
    try {
        std::memset(work.pad, 0, blockSize);
        // A password longer than one 128-byte block is first hashed to 64 bytes, as HMAC does with
        // long keys; shorter ones are zero-padded.
        if (password.size() > blockSize) {
            if (SHA512_Init(&work.round) != 1) throw CryptoError("PBKDF2 failed.");
            hashInto(work.round, password.data(), password.size());
            if (SHA512_Final(work.pad, &work.round) != 1) throw CryptoError("PBKDF2 failed.");
        } else if (!password.empty()) {
            std::memcpy(work.pad, password.data(), password.size());
        }
        for (auto& byte : work.pad) byte ^= 0x36;
        if (SHA512_Init(&work.inner) != 1) throw CryptoError("PBKDF2 failed.");
        hashInto(work.inner, work.pad, blockSize);
        // XORing with 0x36 ^ 0x5c turns the inner pad into the outer one without going back to the
        // password.
        for (auto& byte : work.pad) byte ^= 0x36 ^ 0x5c;
        if (SHA512_Init(&work.outer) != 1) throw CryptoError("PBKDF2 failed.");
        hashInto(work.outer, work.pad, blockSize);
        for (auto* block : {work.innerBlock, work.outerBlock}) {
            std::memset(block, 0, blockSize);
            // The 0x80 end marker follows the 64-byte digest. The length is (128 + 64) * 8 = 1536
            // bits, 0x0600, so the last two bytes are 0x06 and 0x00.
            block[hashSize] = 0x80;
            // The message's length in bits, big-endian in the block's last 16 bytes.
            constexpr std::uint64_t bits = (blockSize + hashSize) * 8;
            block[blockSize - 2] = std::uint8_t(bits >> 8);
            block[blockSize - 1] = std::uint8_t(bits);
        }

        // Each pass makes one 64-byte output block, numbered from 1.
        for (std::size_t offset = 0, index = 1; offset < length; offset += hashSize, ++index) {
            const std::uint8_t counter[4] = {std::uint8_t(index >> 24), std::uint8_t(index >> 16),
                                             std::uint8_t(index >> 8), std::uint8_t(index)};
            // U1 = H(outer || H(inner || salt || counter)).
            work.round = work.inner;
            hashInto(work.round, salt.data(), salt.size());
            hashInto(work.round, counter, sizeof counter);
            // Final writes the 64-byte inner digest into the first half of outerBlock, leaving the
            // padding prepared above in its second half.
            if (SHA512_Final(work.outerBlock, &work.round) != 1) throw CryptoError("PBKDF2 failed.");
            compress(work.outer, work.outerBlock, work.innerBlock);
            // work.round.h now holds U1 in native word order. sum collects the XOR of all U values
            // in that form and is turned into bytes once per block.
            std::memcpy(work.sum, work.round.h, sizeof work.sum);
            for (std::uint64_t round = 1; round < iterations; ++round) {
                // Each further round hashes the previous U with the inner state, then that digest
                // with the outer state, as the two blocks pass digests back and forth.
                compress(work.inner, work.innerBlock, work.outerBlock);
                compress(work.outer, work.outerBlock, work.innerBlock);
                for (std::size_t i = 0; i < words; ++i) work.sum[i] ^= work.round.h[i];
            }
            bigEndian(work.sum, work.pad);
            // The last block is cut short when length is not a multiple of 64: length 100 takes 64
            // bytes, then 36.
            std::memcpy(out.data() + offset, work.pad, std::min(hashSize, length - offset));
        }
    } catch (...) {
        // Wipes the keyed states, pads and sums before the exception leaves.
        OPENSSL_cleanse(&work, sizeof work);
        throw;
    }
    // The keyed states are as good as the password.
    OPENSSL_cleanse(&work, sizeof work);
    return out;
}
#pragma GCC diagnostic pop

Bytes aes256GcmSeal(ByteView key, ByteView nonce, ByteView plaintext)
{
    // Only a 32-byte key and a nonce of aesGcmNonceLength bytes are accepted.
    if (key.size() != 32 || nonce.size() != aesGcmNonceLength) throw CryptoError("AES-GCM: bad key or nonce length.");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // The output is the ciphertext, as long as the plaintext, followed by the tag.
    Bytes out(plaintext.size() + aesGcmTagLength);
    int len = 0;
    int total = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
        throw CryptoError("AES-GCM encryption failed.");
    // An empty plaintext skips the update step, so the result is the tag alone.
    if (!plaintext.empty()) {
        if (EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(), static_cast<int>(plaintext.size())) != 1)
            throw CryptoError("AES-GCM encryption failed.");
        total = len;
    }
    // For GCM the final step adds no ciphertext; the tag is then read into the last
    // aesGcmTagLength bytes.
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(aesGcmTagLength),
                               out.data() + plaintext.size())
               != 1)
        throw CryptoError("AES-GCM encryption failed.");
    return out;
}

std::optional<SecureBytes> aes256GcmOpen(ByteView key, ByteView nonce, ByteView ciphertextAndTag)
{
    // Wrong sizes, including input shorter than a tag, give nullopt rather than a throw.
    if (key.size() != 32 || nonce.size() != aesGcmNonceLength || ciphertextAndTag.size() < aesGcmTagLength)
        return std::nullopt;
    const std::size_t n = ciphertextAndTag.size() - aesGcmTagLength;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    SecureBytes out(n);
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
        return std::nullopt;
    if (n > 0 && EVP_DecryptUpdate(ctx.get(), out.data(), &len, ciphertextAndTag.data(), static_cast<int>(n)) != 1)
        return std::nullopt;
    Bytes tag(ciphertextAndTag.begin() + static_cast<std::ptrdiff_t>(n), ciphertextAndTag.end());
    // The expected tag must be set before the final step, which is where it is checked.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1)
        return std::nullopt;
    std::uint8_t scratch[16];
    // The final step writes no data for GCM. It fails when the tag does not match, and the
    // decrypted bytes in out are then dropped unreturned.
    if (EVP_DecryptFinal_ex(ctx.get(), scratch, &len) != 1) return std::nullopt;
    return out;
}

} // namespace tarnwell::crypto
