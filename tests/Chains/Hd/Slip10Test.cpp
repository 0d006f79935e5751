/*
 * Checks SLIP-10 ed25519 derivation against fixed vectors. Each path is derived in one call, and
 * the first two hardened steps are also taken one at a time, which must give the same key. Every
 * private key is also turned into its public key and compared. A last test shows that unhardened
 * indices, a path without the leading "m" and a too-short seed all throw HdError.
 */
#include "Chains/Hd/Slip10.h"
#include "Chains/Hd/Bip32.h"
#include "Chains/Hd/Ed25519.h"
#include "Chains/Hd/HdError.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::hd;

namespace {

// Turns bytes into the hex text that every expected value below is written in, so results are
// compared as strings.
std::string hex(ByteView b) { return Hex::bare(b); }
// Dereferences the parse result without a check, so it may only be given well-formed hex literals.
Bytes unhex(std::string_view s) { return *Hex::data(s); }

// One expected row: a path and the chain code, private key and public key that the seed must
// derive there, all as hex.
struct Chain {
    std::string path, chainCode, privateKey, publicKey;
};

} // namespace

TEST(Slip10, Ed25519Vector1AllChains)
{
    const Bytes seed = unhex("000102030405060708090a0b0c0d0e0f");
    const std::vector<Chain> chains = {
        {"m", "90046a93de5380a72b5e45010748567d5ea02bbf6522f979e05c0d8d8ca9fffb",
         "2b4be7f19ee27bbf30c667b642d5f4aa69fd169872f8fc3059c08ebae2eb19e7",
         "a4b2856bfec510abab89753fac1ac0e1112364e7d250545963f135f2a33188ed"},
        {"m/0'", "8b59aa11380b624e81507a27fedda59fea6d0b779a778918a2fd3590e16e9c69",
         "68e0fe46dfb67e368c75379acec591dad19df3cde26e63b93a8e704f1dade7a3",
         "8c8a13df77a28f3445213a0f432fde644acaa215fc72dcdf300d5efaa85d350c"},
        {"m/0'/1'", "a320425f77d1b5c2505a6b1b27382b37368ee640e3557c315416801243552f14",
         "b1d0bad404bf35da785a64ca1ac54b2617211d2777696fbffaf208f746ae84f2",
         "1932a5270f335bed617d5b935c80aedb1a35bd9fc1e31acafd5372c30f5c1187"},
        {"m/0'/1'/2'", "2e69929e00b5ab250f49c3fb1c12f252de4fed2c1db88387094a0f8c4c9ccd6c",
         "92a5b23c0b8a99e37d07df3fb9966917f5d06e02ddbd909c7e184371463e9fc9",
         "ae98736566d30ed0e9d2f4486a64bc95740d89c7db33f52121f8ea8f76ff0fc1"},
        {"m/0'/1'/2'/2'", "8f6d87f93d750e0efccda017d662a1b31a266e4a6f5993b15f5c1f07f74dd5cc",
         "30d1dc7e5fc04c31219ab25a27ae00b50f6fd66622f6e9c913253d6511d1e662",
         "8abae2d66361c879b900d204ad2cc4984fa2aa344dd7ddc46007329ac76c429c"},
        {"m/0'/1'/2'/2'/1000000000'", "68789923a0cac2cd5a29172a475fe9e0fb14cd6adb5ad98a3fa70333e7afa230",
         "8f94d394a8e8fd6b1bc2f3f49f5c47e385281d5c17e65324b0f62483e37e8793",
         "3c24da049451555d51a7014a37337aa4e12d41e485abccfa46b47dfb2af54b7a"},
    };
    // Each row is derived from the seed afresh, so a wrong row cannot spoil the rows after it.
    for (const auto& chain : chains) {
        // Tags any failure in this iteration with the path, since the loop body is shared by all
        // six rows.
        SCOPED_TRACE(chain.path);
        const auto node = slip10::derivePathEd25519(seed, chain.path);
        EXPECT_TRUE(hex(node.chainCode) == chain.chainCode);
        EXPECT_TRUE(hex(node.key) == chain.privateKey);
        // The public key is computed from the derived private key, so this checks the ed25519 code
        // as well as the derivation.
        EXPECT_EQ(hex(ed25519::publicKey(node.key)), chain.publicKey);
    }
    // Step by step gives the same as the path form.
    auto node = slip10::masterEd25519(seed);
    // Or-ing hardenedBit into index 0 gives the hardened index 0', the first step of the path
    // "m/0'/1'".
    node = slip10::deriveEd25519(node, hardenedBit | 0);
    node = slip10::deriveEd25519(node, hardenedBit | 1);
    // chains[2] is the "m/0'/1'" row, which is exactly where the two steps above end up.
    EXPECT_TRUE(hex(node.key) == chains[2].privateKey);
}

TEST(Slip10, Ed25519Vector2Deepest)
{
    const Bytes seed =
        unhex("fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a29f9c999693908d8a8784817e7b"
              "7875726f6c696663605d5a5754514e4b484542");
    // 2147483647 is 2^31−1, the largest index that still fits beside the hardened bit, so this
    // path tests the top of the index range.
    const auto node = slip10::derivePathEd25519(seed, "m/0'/2147483647'/1'/2147483646'/2'");
    EXPECT_TRUE(hex(node.chainCode) == "5d70af781f3a37b829f0d060924d5e960bdc02e85423494afc0b1a41bbe196d4");
    EXPECT_TRUE(hex(node.key) == "551d333177df541ad876a60ea71f00447931c0a9da16f227c11ea080d7391b8d");
    EXPECT_EQ(hex(ed25519::publicKey(node.key)), "47150c75db263559a70d5778bf36abbab30fb061ad69f69ece61a72b0cfa4fc0");
}

TEST(Slip10, NormalIndicesRefused)
{
    const Bytes seed = unhex("000102030405060708090a0b0c0d0e0f");
    // Only the last component lacks the hardened mark, so a check that looked at the first step
    // alone would not catch it.
    EXPECT_THROW(slip10::derivePathEd25519(seed, "m/0'/1"), HdError);
    EXPECT_THROW(slip10::derivePathEd25519(seed, "m/44'/501'/0'/0"), HdError);
    // A raw index of 0 without hardenedBit must be refused by the single-step form too, not only
    // by the path parser.
    EXPECT_THROW(slip10::deriveEd25519(slip10::masterEd25519(seed), 0), HdError);
    // A path that does not start with "m" cannot be parsed.
    EXPECT_THROW(slip10::derivePathEd25519(seed, "x"), HdError);
    // An 8-byte seed is refused here, while the 16-byte seed used above is accepted.
    EXPECT_THROW(slip10::masterEd25519(Bytes(8, 0)), HdError);
}
