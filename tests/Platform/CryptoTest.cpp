/*
 * Checks the crypto wrappers against published answers for Keccak-256, SHA-256, SHA-512,
 * RIPEMD-160, HMAC-SHA256/512, PBKDF2-HMAC-SHA512 and AES-256-GCM. PBKDF2 is also compared with
 * OpenSSL's `PKCS5_PBKDF2_HMAC` over a grid of input lengths, output lengths and round counts. The
 * local `hex` helper prints digests as bare hex, and `unhex` dereferences `Hex::data` without
 * checking, so it only takes valid literal hex.
 */
#include "Platform/Crypto.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace tarnwell;

namespace {
std::string hex(ByteView b) { return Hex::bare(b); }
Bytes unhex(std::string_view s) { return *Hex::data(s); }
} // namespace

TEST(Crypto, KeccakVectors)
{
    // The empty input is absorbed as padding alone.
    EXPECT_EQ(hex(crypto::keccak256({})), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
    EXPECT_EQ(hex(crypto::keccak256(asBytes("abc"))),
              "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
    // Around and past the 136-byte rate: the padding byte alone, sharing a block, or in a block of its own.
    // Answers from an independent Python sponge, checked against hashlib's SHA3-256 with the SHA-3 padding.
    const std::pair<std::size_t, const char*> lengths[] = {
        {135, "34367dc248bbd832f4e3e69dfaac2f92638bd0bbd18f2912ba4ef454919cf446"},
        {136, "a6c4d403279fe3e0af03729caada8374b5ca54d8065329a3ebcaeb4b60aa386e"},
        {137, "d869f639c7046b4929fc92a4d988a8b22c55fbadb802c0c66ebcd484f1915f39"},
        {200, "96ea54061def936c4be90b518992fdc6f12f535068a256229aca54267b4d084d"},
    };
    // 200 bytes is one full 136-byte block followed by 64 bytes in a second block.
    for (const auto& [length, expected] : lengths)
        EXPECT_EQ(hex(crypto::keccak256(asBytes(std::string(length, 'a')))), expected) << length;
    // 1024 bytes made of four runs of 0 to 255. That is more than seven 136-byte blocks, so the
    // permutation runs several times in a row.
    Bytes counting;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) counting.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(hex(crypto::keccak256(counting)), "5902e53903be0d0f9656bdbd5b9f0d8c2d815f865645d629eef77f5185f6cd7f");
}

TEST(Crypto, Sha2AndRipemd)
{
    EXPECT_EQ(hex(crypto::sha256(asBytes("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(crypto::sha512(asBytes("abc"))),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
              "454d4423643ce80e2a9ac94fa54ca49f");
    EXPECT_EQ(hex(crypto::ripemd160(asBytes("abc"))), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
    // The empty input for RIPEMD-160 still gives a full 20-byte digest, 40 hex characters.
    EXPECT_EQ(hex(crypto::ripemd160({})), "9c1185a5c5e9fc54612808977ee8f548b2258d31");
}

TEST(Crypto, HmacRfc4231Case2)
{
    const auto key = asBytes("Jefe");
    const auto data = asBytes("what do ya want for nothing?");
    EXPECT_EQ(hex(crypto::hmacSha256(key, data)), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(hex(crypto::hmacSha512(key, data)),
              "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fd"
              "caeab1a34d4a6b4b636e070a38bce737");
}

TEST(Crypto, Pbkdf2HmacSha512)
{
    // Known answers for PBKDF2-HMAC-SHA512 ("password"/"salt").
    EXPECT_EQ(hex(crypto::pbkdf2HmacSha512(asBytes("password"), asBytes("salt"), 1, 64)),
              "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252c02d470a285a0501bad999bfe943c08f"
              "050235d7d68b1da55e63f73b60a57fce");
    EXPECT_EQ(hex(crypto::pbkdf2HmacSha512(asBytes("password"), asBytes("salt"), 2, 64)),
              "e1d9c16aa681708a45f5c7c4e215ceb66e011a2e9f0040713f18aefdb866d53cf76cab2868a39b9f7840edce4fef5a82"
              "be67335c77a6068e04112754f27ccf4e");
    // Zero rounds throws `CryptoError`.
    EXPECT_THROW(crypto::pbkdf2HmacSha512(asBytes("p"), asBytes("s"), 0, 32), crypto::CryptoError);
    // The published 4,096-round answers, the second with a password and salt past one SHA-512 block.
    EXPECT_EQ(hex(crypto::pbkdf2HmacSha512(asBytes("password"), asBytes("salt"), 4096, 64)),
              "d197b1b33db0143e018b12f3d1d1479e6cdebdcc97c5c0f87f6902e072f457b5143f30602641b3d55cd335988cb36b84"
              "376060ecd532e039b742a239434af2d5");
    EXPECT_EQ(hex(crypto::pbkdf2HmacSha512(asBytes("passwordPASSWORDpassword"),
                                           asBytes("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096, 64)),
              "8c0511f4c6e597c6ac6315d8f0362e225f3c501495ba23b868c005174dc4ee71115b59f9e60cd9532fa33e0f75aefe30"
              "225c583a186cd82bd4daea9724a3d3b8");
}

TEST(Crypto, Pbkdf2HmacSha512AgreesWithOpenSsl)
{
    // Around the SHA-512 block (a longer password is hashed first) and the 64-byte output
    // block (each further one restarts the rounds with its own counter), against OpenSSL's PBKDF2;
    // one round is the first block's hash alone, the further ones the rounds on two digests.
    const std::size_t passwordLengths[] = {0, 1, 127, 128, 129, 300};
    const std::size_t saltLengths[] = {0, 16, 200};
    const std::size_t outputLengths[] = {1, 32, 63, 64, 65, 200};
    const int roundCounts[] = {1, 2, 3};
    // 6 × 3 × 6 × 3 = 324 combinations. An output of 65 bytes needs a second 64-byte block, and
    // one of 200 bytes needs four.
    for (const std::size_t passwordLength : passwordLengths)
        for (const std::size_t saltLength : saltLengths)
            for (const std::size_t outputLength : outputLengths)
                for (const int rounds : roundCounts) {
                    Bytes password(passwordLength), salt(saltLength);
                    // Fixed byte patterns that wrap on conversion: i = 40 gives 40 × 7 + 1 = 281,
                    // stored as 25.
                    for (std::size_t i = 0; i < passwordLength; ++i) password[i] = std::uint8_t(i * 7 + 1);
                    for (std::size_t i = 0; i < saltLength; ++i) salt[i] = std::uint8_t(i * 13 + 5);
                    Bytes expected(outputLength);
                    // For empty inputs, OpenSSL is given a pointer to a static zero byte with
                    // length zero, because `data()` of an empty vector may be null.
                    static const char none = 0;
                    ASSERT_EQ(
                        PKCS5_PBKDF2_HMAC(password.empty() ? &none : reinterpret_cast<const char*>(password.data()),
                                          int(password.size()),
                                          salt.empty() ? reinterpret_cast<const unsigned char*>(&none) : salt.data(),
                                          int(salt.size()), rounds, EVP_sha512(), int(outputLength), expected.data()),
                        1);
                    // Rounds go in as `uint64_t` here, while OpenSSL takes an `int`.
                    EXPECT_EQ(hex(crypto::pbkdf2HmacSha512(password, salt, std::uint64_t(rounds), outputLength)),
                              hex(expected))
                        << passwordLength << "-byte password, " << saltLength << "-byte salt, " << outputLength
                        << " bytes, " << rounds << " rounds";
                }
}

TEST(Crypto, AesGcmKnownAnswerAndTamper)
{
    // NIST GCM test case 3 with a 256-bit key (test case 15 of the GCM spec).
    const Bytes key = unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const Bytes nonce = unhex("cafebabefacedbaddecaf888");
    const Bytes plain =
        unhex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525"
              "b16aedf5aa0de657ba637b391aafd255");
    // Seal returns the ciphertext followed by the 16-byte tag, so the 64-byte plaintext gives 80
    // bytes, 160 hex characters.
    const Bytes sealed = crypto::aes256GcmSeal(key, nonce, plain);
    EXPECT_EQ(hex(sealed),
              "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838"
              "c5f61e6393ba7a0abcc9f662898015adb094dac5d93471bdec1a502270e3cc6c");
    auto opened = crypto::aes256GcmOpen(key, nonce, sealed);
    ASSERT_TRUE(opened);
    EXPECT_EQ(Bytes(opened->begin(), opened->end()), plain);
    Bytes tampered = sealed;
    // Flipping one ciphertext bit must fail tag verification, so open returns an empty result.
    tampered[5] ^= 1;
    EXPECT_FALSE(crypto::aes256GcmOpen(key, nonce, tampered));
    // Ten bytes is shorter than the tag alone and must also be refused.
    EXPECT_FALSE(crypto::aes256GcmOpen(key, nonce, ByteView(sealed).first(10)));
    // Empty plaintext: only the tag.
    EXPECT_EQ(crypto::aes256GcmSeal(key, nonce, {}).size(), 16u);
    EXPECT_TRUE(crypto::aes256GcmOpen(key, nonce, crypto::aes256GcmSeal(key, nonce, {})));
}
