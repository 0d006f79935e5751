/*
 * Checks Tron key derivation from a mnemonic against a fixture made by tronweb. The derived
 * address must match the fixture. The private key must be 32 bytes and map through its public key
 * to the same address. Malformed phrases must be refused by both entry points.
 */
#include "Chains/Tron/Key.h"
#include "Chains/Hd/Secp256k1.h"
#include "Chains/Tron/Address.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarnwell::tron {
namespace {

nlohmann::json fixture()
{
    // TARNWELL_TEST_DIR is supplied at build time, and a missing file leaves an empty stream, so
    // parse throws and the test fails.
    std::ifstream in(std::string(TARNWELL_TEST_DIR) + "/Chains/Tron/fixtures/address.json");
    return nlohmann::json::parse(in);
}

// The fixture was made by tronweb (tests/interop/tron/derive-address.js).
TEST(TronKey, TestPhraseGivesTheAddressTronwebDerives)
{
    const auto expected = fixture();
    // The fixture names the path it was derived on, so a changed derivationPath fails here rather
    // than as an address mismatch.
    ASSERT_EQ(expected.at("path"), std::string(derivationPath));
    const auto address = addressFromMnemonic(expected.at("mnemonic").get<std::string>());
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, expected.at("address").get<std::string>());
}

TEST(TronKey, KeyMatchesTheAddress)
{
    const std::string phrase = fixture().at("mnemonic").get<std::string>();
    const auto key = privateKeyFromMnemonic(phrase);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    // Going from key to public key to address independently of addressFromMnemonic shows that both
    // routes agree on one key.
    EXPECT_EQ(encodeAddress(addressFromPublicKey(hd::secp256k1::publicKey(*key))), *addressFromMnemonic(phrase));
}

TEST(TronKey, InvalidPhrasesAreRefused)
{
    // The cases are: empty, twelve repeated words, a word outside the list, and too few words.
    // Each must be refused by privateKeyFromMnemonic and addressFromMnemonic alike.
    const char* refused[] = {
        "",
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon",
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon tronword",
        "abandon abandon abandon",
    };
    for (const char* phrase : refused) {
        EXPECT_FALSE(privateKeyFromMnemonic(phrase).has_value());
        EXPECT_FALSE(addressFromMnemonic(phrase).has_value());
    }
}

} // namespace
} // namespace tarnwell::tron
