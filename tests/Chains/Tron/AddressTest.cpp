/*
 * Checks Tron address encoding, decoding and validation. Known base58 and hex pairs must convert
 * both ways. The address of private key one is compared with a literal, and a list of near misses
 * must be refused by both isValidAddress and decodeAddress.
 */
#include "Chains/Tron/Address.h"
#include "Chains/Hd/Base58.h"
#include "Chains/Hd/Secp256k1.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>

namespace tarnwell::tron {
namespace {

// value() throws on bad hex, so a typo in a table entry fails the test instead of yielding empty
// bytes.
Bytes hex(std::string_view text) { return Hex::data(text).value(); }

struct KnownAddress {
    const char* base58;
    const char* hex;
};

// Pairs as tronweb converts them.
const KnownAddress known[] = {
    {"TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", "41a614f803b6fd780986a42c78ec9c7f77e6ded13c"},
    {"TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf", "41eca9bc828a3005b9a3b909f2cc5c2a54794de05f"},
    {"TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH", "41c8599111f29c1e1e061265b4af93ea1f274ad78a"},
};

TEST(TronAddress, EncodesAndDecodesKnownAddresses)
{
    for (const auto& k : known) {
        EXPECT_EQ(encodeAddress(hex(k.hex)), k.base58);
        const auto decoded = decodeAddress(k.base58);
        ASSERT_TRUE(decoded) << k.base58;
        EXPECT_EQ(Hex::bare(*decoded), k.hex);
        EXPECT_TRUE(isValidAddress(k.base58));
    }
}

TEST(TronAddress, FromPublicKeyOfKeyOne)
{
    // tronweb: pkToAddress(0x…01) is TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC.
    Bytes keyOne(32, 0);
    // A 32-byte key whose only nonzero byte is a final 1, so the expected address comes from a key
    // anyone can recompute.
    keyOne.back() = 1;
    const Bytes uncompressed = hd::secp256k1::publicKey(keyOne, false);
    const Bytes compressed = hd::secp256k1::publicKey(keyOne, true);
    EXPECT_EQ(encodeAddress(addressFromPublicKey(uncompressed)), "TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC");
    // Compressed and uncompressed forms of one public key must give the same 21 bytes, so
    // addressFromPublicKey handles both forms.
    EXPECT_EQ(addressFromPublicKey(compressed), addressFromPublicKey(uncompressed));
}

TEST(TronAddress, RefusesWhatIsNotATronAddress)
{
    Bytes twenty(20, 0x11), twentyTwo(22, 0x41);
    Bytes otherPrefix = hex("00a614f803b6fd780986a42c78ec9c7f77e6ded13c");
    // The last three entries carry a correct Base58Check checksum, so refusing them shows that
    // validation also checks the payload is 21 bytes long and starts with 0x41.
    const std::string refused[] = {
        "",
        "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6u",  // checksum
        " TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", // not trimmed
        "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t\n",
        "41a614f803b6fd780986a42c78ec9c7f77e6ded13c", // hex form
        "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj0t",         // 0 is not Base58
        hd::base58::encodeCheck(twenty),
        hd::base58::encodeCheck(twentyTwo),
        hd::base58::encodeCheck(otherPrefix),
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(isValidAddress(text)) << text;
        EXPECT_FALSE(decodeAddress(text)) << text;
    }
}

} // namespace
} // namespace tarnwell::tron
