/*
 * Derives a key pair from the fixture's mnemonic and compares its address and public key with the
 * fixture. It also checks that a bad phrase gives an empty result, while a bad private key throws.
 */
#include "Chains/XRPL/KeyPair.h"
#include "Chains/XRPL/XRPLError.h"
#include "Utils/Hex.h"
#include "XrplTestSupport.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::xrpl;

TEST(XrplKeyPair, TestPhraseMatchesXrplDerivation)
{
    const auto fixture = tarnwell::testing::xrpl::testPhraseAccount();
    EXPECT_EQ(fixture["derivationPath"].get<std::string>(), defaultDerivationPath);
    const auto key = keyPairFromMnemonic(fixture["mnemonic"].get<std::string>());
    ASSERT_TRUE(key);
    EXPECT_EQ(key->classicAddress(), fixture["address"].get<std::string>());
    // The public key is upper-cased before comparing with the fixture. The cast to unsigned char
    // keeps std::toupper defined for every byte.
    std::string publicKey = Hex::bare(key->publicKey);
    for (auto& c : publicKey) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(publicKey, fixture["publicKey"].get<std::string>());
    EXPECT_EQ(key->privateKey.size(), 32u);
}

TEST(XrplKeyPair, RefusesWhatIsNoPhrase)
{
    // A phrase that fails is an empty result, not an exception, unlike keyPairFromPrivateKey
    // below.
    EXPECT_FALSE(keyPairFromMnemonic(""));
    EXPECT_FALSE(keyPairFromMnemonic("abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                     "abandon abandon abandon")); // checksum fails
    EXPECT_FALSE(keyPairFromMnemonic("not a phrase at all"));
    // Both 32 zero bytes and a 31-byte key throw XRPLError.
    EXPECT_THROW(keyPairFromPrivateKey(Bytes(32, 0)), XRPLError);
    EXPECT_THROW(keyPairFromPrivateKey(Bytes(31, 1)), XRPLError);
}
