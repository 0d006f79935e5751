/*
 * Checks the vault's sealing scheme from outside. seal derives a key from the password with
 * PBKDF2-HMAC-SHA512 over a fresh salt, then stores a box made of a 12-byte nonce followed by the
 * AES-256-GCM output, and open reverses this. The tests fix the record's shape and the box length.
 * They also fix how damage and wrong passwords are reported, which header values are refused
 * before any key derivation, and how fromJson reads the stored JSON. handMade builds a record from
 * the crypto primitives directly, so open is checked against the format and not only against seal.
 */
#include "Services/VaultCrypto.h"
#include "Models/WalletError.h"
#include "Platform/Base64.h"
#include "Platform/Crypto.h"
#include "VaultTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace tarnwell;
using tarnwell::testing::failureOf;
using VaultCrypto::VaultFile;

namespace {

// The lowest iteration count open accepts (see IterationBounds), so these tests stay fast and
// still pass the bound check.
constexpr std::uint32_t fastRounds = 10000;
const std::string password = "correct horse battery staple";

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Returns the WalletError kind that open raises for the file. If open raises nothing, failureOf
// records a test failure.
WalletError::Kind openFailure(const VaultFile& file, std::string_view pw = password)
{
    return failureOf([&] { VaultCrypto::open(file, pw); });
}

// A record built from our own salt and nonce with the primitives directly.
VaultFile handMade(const Bytes& salt, const Bytes& nonce, const Bytes& secret, std::string_view pw = password)
{
    const auto key = crypto::pbkdf2HmacSha512(asBytes(pw), salt, fastRounds, 32);
    // The box is the nonce followed by whatever aes256GcmSeal returns, the layout open expects.
    // The 32-byte key matches AES-256.
    Bytes box = nonce;
    const Bytes sealed = crypto::aes256GcmSeal(key, nonce, secret);
    box.insert(box.end(), sealed.begin(), sealed.end());
    return {1, {"pbkdf2-hmac-sha512", fastRounds, base64::encode(salt)}, "aes-256-gcm", base64::encode(box)};
}

} // namespace

TEST(VaultCrypto, SealThenOpen)
{
    const Bytes secret = bytesOf("the secret payload");
    const VaultFile file = VaultCrypto::seal(secret, password, fastRounds);
    EXPECT_EQ(file.version, 1);
    EXPECT_EQ(file.kdf.algorithm, "pbkdf2-hmac-sha512");
    EXPECT_EQ(file.kdf.iterations, 10000);
    // A 32-byte salt in base64 takes 44 characters: 11 groups of four, the last padded with one
    // '='.
    EXPECT_EQ(file.kdf.salt.size(), 44u);
    EXPECT_EQ(base64::decode(file.kdf.salt)->size(), 32u);
    EXPECT_EQ(file.cipher, "aes-256-gcm");
    // The box is 28 bytes longer than the secret: the 12-byte nonce in front and a 16-byte tag at
    // the end.
    EXPECT_EQ(base64::decode(file.ciphertext)->size(), secret.size() + 28);
    const SecureBytes opened = VaultCrypto::open(file, password);
    EXPECT_TRUE(std::equal(opened.begin(), opened.end(), secret.begin(), secret.end()));
}

TEST(VaultCrypto, EverySealIsFresh)
{
    const Bytes secret = bytesOf("same secret");
    const VaultFile a = VaultCrypto::seal(secret, password, fastRounds);
    const VaultFile b = VaultCrypto::seal(secret, password, fastRounds);
    EXPECT_NE(a.kdf.salt, b.kdf.salt);
    const Bytes boxA = *base64::decode(a.ciphertext), boxB = *base64::decode(b.ciphertext);
    // Compares only the first 12 bytes, the nonces, which must differ between two seals of the
    // same secret.
    EXPECT_FALSE(std::equal(boxA.begin(), boxA.begin() + 12, boxB.begin())); // nonces
    EXPECT_NE(boxA, boxB);
    EXPECT_TRUE(VaultCrypto::open(a, password) == VaultCrypto::open(b, password));
}

TEST(VaultCrypto, BoxIsSecretPlus28)
{
    // Covers an empty secret and sizes on either side of the 16-byte AES block; n + 28 in every
    // case shows the box is never padded to a block.
    for (std::size_t n : {0u, 1u, 15u, 16u, 1000u}) {
        const VaultFile file = VaultCrypto::seal(Bytes(n, 7), password, fastRounds);
        EXPECT_EQ(base64::decode(file.ciphertext)->size(), n + 28) << n;
        EXPECT_EQ(VaultCrypto::open(file, password).size(), n);
    }
}

TEST(VaultCrypto, WrongPasswordAndAlteredBytes)
{
    const VaultFile file = VaultCrypto::seal(bytesOf("payload bytes"), password, fastRounds);
    try {
        // Differs from the real password only in the case of its first letter.
        VaultCrypto::open(file, "Correct horse battery staple");
        FAIL() << "opened with the wrong password";
    } catch (const WalletError& error) {
        EXPECT_EQ(error.kind(), WalletError::Kind::wrongPassword);
        EXPECT_STREQ(error.what(), "Incorrect password.");
    }
    const Bytes box = *base64::decode(file.ciphertext);
    // One byte in the nonce, the ciphertext and the tag.
    for (std::size_t at :
         {std::size_t{0}, std::size_t{11}, std::size_t{12}, box.size() - 17, box.size() - 16, box.size() - 1}) {
        // With a 13-byte payload the box is 41 bytes, so 0 and 11 hit the nonce, 24 the last
        // ciphertext byte, and 25 and 40 the tag. Each single flipped bit is reported as a wrong
        // password, not as damage.
        Bytes altered = box;
        altered[at] ^= 0x01;
        VaultFile damaged = file;
        damaged.ciphertext = base64::encode(altered);
        EXPECT_EQ(openFailure(damaged), WalletError::Kind::wrongPassword) << at;
    }
    // Another salt or iteration count only changes the key.
    VaultFile otherSalt = file;
    // Both records still pass the header checks (a valid 32-byte salt, a count within bounds), so
    // the refusal comes from the tag check and reads as a wrong password.
    otherSalt.kdf.salt = base64::encode(Bytes(32, 1));
    EXPECT_EQ(openFailure(otherSalt), WalletError::Kind::wrongPassword);
    VaultFile otherCount = file;
    otherCount.kdf.iterations = 10001;
    EXPECT_EQ(openFailure(otherCount), WalletError::Kind::wrongPassword);
}

TEST(VaultCrypto, ShortBoxes)
{
    const Bytes salt(32, 9), nonce(12, 3);
    VaultFile file = handMade(salt, nonce, {});
    // An empty secret gives the shortest valid box: 12 nonce bytes plus the 16-byte tag.
    ASSERT_EQ(base64::decode(file.ciphertext)->size(), 28u);
    EXPECT_TRUE(VaultCrypto::open(file, password).empty()); // a valid box for an empty secret
    // One byte short of any valid box, and then an empty one: open reports both as a wrong
    // password rather than as corruption.
    file.ciphertext = base64::encode(Bytes(27, 0));
    EXPECT_EQ(openFailure(file), WalletError::Kind::wrongPassword);
    file.ciphertext = "";
    EXPECT_EQ(openFailure(file), WalletError::Kind::wrongPassword);
}

TEST(VaultCrypto, AnySaltLengthIsUsedUnchanged)
{
    const Bytes secret = bytesOf("salted");
    // seal writes 32-byte salts, yet open derives with whatever salt length the record holds,
    // including none.
    for (std::size_t n : {0u, 16u, 33u}) {
        const VaultFile file = handMade(Bytes(n, 0x42), Bytes(12, 1), secret);
        const SecureBytes opened = VaultCrypto::open(file, password);
        EXPECT_TRUE(std::equal(opened.begin(), opened.end(), secret.begin(), secret.end())) << n;
    }
}

// The largest accepted iteration count would take hours: a refusal that returns at once
// proves the check ran before any key derivation.
TEST(VaultCrypto, HeaderChecksComeBeforeDerivation)
{
    VaultFile base = VaultCrypto::seal(bytesOf("x"), password, fastRounds);
    // The largest uint32 value is within bounds, so only the alteration below can make open
    // refuse; a refusal that came after derivation would stall the test.
    base.kdf.iterations = 4294967295;
    const std::vector<std::function<void(VaultFile&)>> alterations = {
        [](VaultFile& f) { f.version = 2; },
        [](VaultFile& f) { f.version = 0; },
        [](VaultFile& f) { f.kdf.algorithm = "PBKDF2-HMAC-SHA512"; },
        [](VaultFile& f) { f.kdf.algorithm = "pbkdf2-hmac-sha256"; },
        [](VaultFile& f) { f.cipher = "aes-256-GCM"; },
        [](VaultFile& f) { f.cipher = "chacha20-poly1305"; },
        [](VaultFile& f) { f.kdf.salt.insert(10, "\n"); },
        [](VaultFile& f) { f.kdf.salt.insert(10, " "); },
        [](VaultFile& f) { f.kdf.salt.pop_back(); }, // missing "=" padding
        [](VaultFile& f) { f.kdf.salt = "-_-_" + f.kdf.salt.substr(4); },
        [](VaultFile& f) { f.ciphertext.insert(4, "\r\n"); },
        [](VaultFile& f) { f.ciphertext += " "; },
        [](VaultFile& f) { f.ciphertext[0] = '-'; },
        [](VaultFile& f) { f.ciphertext[1] = '_'; },
        [](VaultFile& f) { f.ciphertext.pop_back(); }, // missing "=" padding
    };
    // Each alteration changes one header field or breaks strict base64 (inner whitespace, missing
    // padding, the URL-safe alphabet), and every one must be reported as vaultCorrupted.
    for (std::size_t i = 0; i < alterations.size(); ++i) {
        VaultFile altered = base;
        alterations[i](altered);
        EXPECT_EQ(openFailure(altered), WalletError::Kind::vaultCorrupted) << "alteration " << i;
    }
}

TEST(VaultCrypto, IterationBounds)
{
    VaultFile file = VaultCrypto::seal(bytesOf("bounds"), password, fastRounds);
    // Below 10,000, zero, negative, one past the uint32 maximum and far beyond it: each is
    // reported as corruption.
    for (std::int64_t count :
         {std::int64_t{9999}, std::int64_t{0}, std::int64_t{-1}, std::int64_t{4294967296}, std::int64_t{1} << 40}) {
        VaultFile altered = file;
        altered.kdf.iterations = count;
        EXPECT_EQ(openFailure(altered), WalletError::Kind::vaultCorrupted) << count;
    }
    EXPECT_NO_THROW(VaultCrypto::open(file, password)); // 10,000 is the lowest accepted
}

TEST(VaultCrypto, PasswordIsTakenByteForByte)
{
    const std::string composed = "caf\xC3\xA9";    // é as one code point
    const std::string decomposed = "cafe\xCC\x81"; // e and a combining acute accent
    // The two spellings look alike but differ in bytes. Only the exact bytes of the sealing
    // password unlock, so the other spelling and a trailing space are both wrong passwords.
    const VaultFile file = VaultCrypto::seal(bytesOf("nfc"), composed, fastRounds);
    EXPECT_EQ(openFailure(file, decomposed), WalletError::Kind::wrongPassword);
    EXPECT_EQ(openFailure(file, composed + " "), WalletError::Kind::wrongPassword);
    EXPECT_NO_THROW(VaultCrypto::open(file, composed));
    // An empty password is accepted by both seal and open.
    const VaultFile empty = VaultCrypto::seal(bytesOf("empty password"), "", fastRounds);
    EXPECT_NO_THROW(VaultCrypto::open(empty, ""));
}

TEST(VaultCrypto, ZeroRoundsFailsAsKeyDerivation)
{
    try {
        // Zero rounds are not reported as vaultCorrupted: seal reports them as a failed key
        // derivation of kind internalError.
        VaultCrypto::seal(bytesOf("x"), password, 0);
        FAIL();
    } catch (const WalletError& error) {
        EXPECT_EQ(error.kind(), WalletError::Kind::internalError);
        EXPECT_STREQ(error.what(), "Key derivation failed.");
    }
}

TEST(VaultCrypto, JsonReading)
{
    const VaultFile file = VaultCrypto::seal(bytesOf("json"), password, fastRounds);
    const std::string text = VaultCrypto::toJson(file).dump();
    EXPECT_EQ(VaultCrypto::fromJson(text), file);
    // Any layout, any order, unknown keys ignored, 1.0 reads as 1.
    const std::string reordered = "{ \"extra\": [1, {\"a\": null}], \"ciphertext\": \"" + file.ciphertext
                                + "\",\n\"cipher\":\"aes-256-gcm\", \"kdf\": {\"salt\": \"" + file.kdf.salt
                                + "\", \"iterations\": 10000, \"algorithm\": \"pbkdf2-hmac-sha512\", \"x\": 1},"
                                  " \"version\": 1.0 }";
    EXPECT_EQ(VaultCrypto::fromJson(reordered), file);
    // Escaped slashes read back as slashes.
    std::string escaped = text;
    // Each '/' becomes a backslash and a slash, and the search resumes past both: "a/b" becomes
    // "a\/b" with the next search at index 3. Base64 can hold '/', so fromJson must unescape it.
    for (std::size_t at = escaped.find('/'); at != std::string::npos; at = escaped.find('/', at + 2))
        escaped.replace(at, 1, "\\/");
    EXPECT_EQ(VaultCrypto::fromJson(escaped), file);

    // Each text must yield an empty result: empty or non-JSON text, the wrong top-level value, a
    // truncated object, a string version, a fractional count, a missing ciphertext or missing
    // iterations.
    for (const char* bad : {"", "null", "[]", "{}", "{\"version\":1}", "not json", "{\"version\":1,",
                            "{\"version\":\"1\",\"kdf\":{\"algorithm\":\"a\",\"iterations\":1,\"salt\":\"\"},"
                            "\"cipher\":\"c\",\"ciphertext\":\"\"}",
                            "{\"version\":1,\"kdf\":{\"algorithm\":\"a\",\"iterations\":1.5,\"salt\":\"\"},"
                            "\"cipher\":\"c\",\"ciphertext\":\"\"}",
                            "{\"version\":1,\"kdf\":{\"algorithm\":\"a\",\"iterations\":1,\"salt\":\"\"},"
                            "\"cipher\":\"c\"}",
                            "{\"version\":1,\"kdf\":{\"algorithm\":\"a\",\"salt\":\"\"},"
                            "\"cipher\":\"c\",\"ciphertext\":\"\"}"})
        EXPECT_FALSE(VaultCrypto::fromJson(bad)) << bad;
}
