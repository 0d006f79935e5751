/*
 * Tests secp256k1 and Ed25519 primitives: public keys from private keys, private-key range checks
 * and tweak addition, and deterministic signatures against RFC 6979 and RFC 8032 known answers. It
 * also covers recoverable and DER signature forms, recovery of the signer's key, and verification
 * failures on altered input. derToCompact converts DER output to the 64-byte r then s form, so
 * both signing calls are checked against the same expected hex.
 */
#include "Chains/Hd/Ed25519.h"
#include "Chains/Hd/HdError.h"
#include "Chains/Hd/Secp256k1.h"
#include "Platform/Crypto.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::hd;

namespace {

std::string hex(ByteView b) { return Hex::bare(b); }
Bytes unhex(std::string_view s) { return *Hex::data(s); }

// Used as n in the range tests: a valid private key or tweak must be below it, and n - 1 is the
// largest key accepted.
const std::string orderN = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

// Minimal DER reader for the test: r and s as 32-byte big-endian values.
Bytes derToCompact(const Bytes& der)
{
    // Skips the two-byte sequence header. For each of r and s it reads an integer tag and a
    // one-byte length, drops leading bytes while the value is longer than 32, and left-pads
    // shorter values with zeros. For example, a 33-byte r starting with a zero byte becomes 32
    // bytes, and a 31-byte s gains one leading zero.
    Bytes out;
    std::size_t pos = 2;
    for (int part = 0; part < 2; ++part) {
        EXPECT_EQ(der[pos], 0x02);
        std::size_t len = der[pos + 1];
        const std::uint8_t* value = &der[pos + 2];
        while (len > 32) {
            ++value;
            --len;
        }
        out.insert(out.end(), 32 - len, 0);
        out.insert(out.end(), value, value + len);
        // Advances by the original length byte, not the trimmed len, so the next integer is found
        // correctly after trimming.
        pos += 2 + der[pos + 1];
    }
    return out;
}

} // namespace

TEST(Secp256k1, PublicKeyOfOneIsTheGenerator)
{
    const Bytes one = unhex("0000000000000000000000000000000000000000000000000000000000000001");
    EXPECT_EQ(hex(secp256k1::publicKey(one)), "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
    const Bytes full = secp256k1::publicKey(one, false);
    EXPECT_EQ(hex(full), "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
                         "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8");
    EXPECT_EQ(secp256k1::serializePublicKey(full, true), secp256k1::publicKey(one));
    Bytes beyondField(33, 0xff);
    beyondField[0] = 2; // x above the field prime
    EXPECT_THROW(secp256k1::serializePublicKey(beyondField, true), HdError);
    // A 32-byte input is neither the 33-byte compressed nor the 65-byte uncompressed size, so it
    // throws.
    EXPECT_THROW(secp256k1::serializePublicKey(Bytes(32, 2), true), HdError);
}

TEST(Secp256k1, PrivateKeyRange)
{
    EXPECT_FALSE(secp256k1::isValidPrivateKey(Bytes(32, 0)));
    EXPECT_FALSE(secp256k1::isValidPrivateKey(unhex(orderN)));
    // A 31-byte key is refused on length alone, whatever its value.
    EXPECT_FALSE(secp256k1::isValidPrivateKey(Bytes(31, 1)));
    EXPECT_TRUE(
        secp256k1::isValidPrivateKey(unhex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140")));
    EXPECT_THROW(secp256k1::publicKey(Bytes(32, 0)), HdError);
    // k + (n - k) is zero: BIP-32's invalid child case.
    const Bytes one = unhex("0000000000000000000000000000000000000000000000000000000000000001");
    EXPECT_FALSE(
        secp256k1::privateKeyTweakAdd(one, unhex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140")));
    // A tweak equal to n is refused even though the sum would otherwise be nonzero.
    EXPECT_FALSE(secp256k1::privateKeyTweakAdd(one, unhex(orderN))); // tweak not below n
    const auto two = secp256k1::privateKeyTweakAdd(one, one);
    ASSERT_TRUE(two);
    // The public key of 1 tweaked by 1 must equal the public key of the private sum 2, which ties
    // the public tweak to the private one.
    EXPECT_EQ(secp256k1::publicKeyTweakAdd(secp256k1::publicKey(one), one), secp256k1::publicKey(*two));
}

// RFC 6979 known answers for secp256k1 with SHA-256 (published on bitcointalk, topic 285142,
// and used by several libraries); s is given in its low form.
TEST(Secp256k1, Rfc6979KnownAnswers)
{
    struct Case {
        std::string key, message, signature;
    };
    const std::vector<Case> cases = {
        {"0000000000000000000000000000000000000000000000000000000000000001", "Satoshi Nakamoto",
         "934b1ea10a4b3c1757e2b0c017d0b6143ce3c9a7e6a4a49860d7a6ab210ee3d8"
         "2442ce9d2b916064108014783e923ec36b49743e2ffa1c4496f01a512aafd9e5"},
        {"0000000000000000000000000000000000000000000000000000000000000001",
         "All those moments will be lost in time, like tears in rain. Time to die...",
         "8600dbd41e348fe5c9465ab92d23e3db8b98b873beecd930736488696438cb6b"
         "547fe64427496db33bf66019dacbf0039c04199abb0122918601db38a72cfc21"},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140", "Satoshi Nakamoto",
         "fd567d121db66e382991534ada77a6bd3106f0a1098c231e47993447cd6af2d0"
         "6b39cd0eb1bc8603e159ef5c20a5c8ad685a45b06ce9bebed3f153d10d93bed5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Bytes key = unhex(c.key);
        const Bytes hash = crypto::sha256(asBytes(c.message));
        const auto sig = secp256k1::signRecoverable(hash, key);
        EXPECT_EQ(hex(sig.compact), c.signature);
        EXPECT_EQ(hex(derToCompact(secp256k1::signDer(hash, key))), c.signature);
        // Recovery returns the uncompressed form, so it is compared with publicKey(key, false).
        EXPECT_EQ(secp256k1::recover(hash, sig.compact, sig.recoveryId), secp256k1::publicKey(key, false));
    }
}

TEST(Secp256k1, SignRecoverVerifyRoundTrip)
{
    const Bytes key = unhex("4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318");
    const Bytes hash = crypto::keccak256(asBytes("round trip"));
    const auto sig = secp256k1::signRecoverable(hash, key);
    ASSERT_EQ(sig.compact.size(), 64u);
    EXPECT_GE(sig.recoveryId, 0);
    EXPECT_LE(sig.recoveryId, 1);
    EXPECT_EQ(sig.compact, secp256k1::signRecoverable(hash, key).compact); // deterministic
    EXPECT_EQ(secp256k1::recover(hash, sig.compact, sig.recoveryId), secp256k1::publicKey(key, false));
    // The other recovery id gives a different key, so the id must be kept with the signature.
    EXPECT_NE(secp256k1::recover(hash, sig.compact, sig.recoveryId ^ 1), secp256k1::publicKey(key, false));
    // Recovery id 4 is outside the accepted ids and gives an empty result instead of throwing.
    EXPECT_FALSE(secp256k1::recover(hash, sig.compact, 4));

    const Bytes der = secp256k1::signDer(hash, key);
    EXPECT_TRUE(secp256k1::verifyDer(hash, der, secp256k1::publicKey(key)));
    // verifyDer accepts the signer's key in either compressed or uncompressed form.
    EXPECT_TRUE(secp256k1::verifyDer(hash, der, secp256k1::publicKey(key, false)));
    Bytes otherHash = hash;
    otherHash[0] ^= 1;
    EXPECT_FALSE(secp256k1::verifyDer(otherHash, der, secp256k1::publicKey(key)));
    Bytes damaged = der;
    damaged.back() ^= 1;
    EXPECT_FALSE(secp256k1::verifyDer(hash, damaged, secp256k1::publicKey(key)));
    // An empty DER sequence holds neither integer and must simply fail.
    EXPECT_FALSE(secp256k1::verifyDer(hash, Bytes{0x30, 0x00}, secp256k1::publicKey(key)));
    // Signing requires a 32-byte hash, and a zero private key is refused just as in publicKey.
    EXPECT_THROW(secp256k1::signDer(Bytes(31, 0), key), HdError);
    EXPECT_THROW(secp256k1::signRecoverable(hash, Bytes(32, 0)), HdError);
}

TEST(Secp256k1, HighSSignatureStillVerifies)
{
    // r and n - s of the first known answer, DER-encoded by hand.
    const Bytes key = unhex("0000000000000000000000000000000000000000000000000000000000000001");
    const Bytes hash = crypto::sha256(asBytes("Satoshi Nakamoto"));
    const Bytes der = unhex("3046022100934b1ea10a4b3c1757e2b0c017d0b6143ce3c9a7e6a4a49860d7a6ab210ee3d8"
                            "022100dbbd3162d46e9f9bef7feb87c16dc13b4f6568a87f4e83f728e2443ba586675c");
    // Verification does not require low s, although signing always produces it in the known
    // answers.
    EXPECT_TRUE(secp256k1::verifyDer(hash, der, secp256k1::publicKey(key)));
}

TEST(Ed25519, Rfc8032Tests1And2)
{
    struct Case {
        std::string seed, publicKey, message, signature;
    };
    const std::vector<Case> cases = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe2465"
         "5141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
         "b00d291612bb0c00"},
    };
    // Ed25519 private keys here are 32-byte seeds; sign takes the message first and the seed
    // second, and the empty message in the first case is signed like any other.
    for (const auto& c : cases) {
        const Bytes seed = unhex(c.seed);
        const Bytes message = unhex(c.message);
        EXPECT_EQ(hex(ed25519::publicKey(seed)), c.publicKey);
        const Bytes sig = ed25519::sign(message, seed);
        EXPECT_EQ(hex(sig), c.signature);
        EXPECT_TRUE(ed25519::verify(message, sig, unhex(c.publicKey)));
        Bytes damaged = sig;
        // Flips one bit inside the first half of the signature, which must make verification fail.
        damaged[10] ^= 0x40;
        EXPECT_FALSE(ed25519::verify(message, damaged, unhex(c.publicKey)));
        EXPECT_FALSE(ed25519::verify(asBytes("other"), sig, unhex(c.publicKey)));
    }
    EXPECT_THROW(ed25519::publicKey(Bytes(31, 0)), HdError);
    // An all-zero key with a 63-byte signature must return false rather than throw.
    EXPECT_FALSE(ed25519::verify({}, Bytes(63, 0), Bytes(32, 0)));
}
