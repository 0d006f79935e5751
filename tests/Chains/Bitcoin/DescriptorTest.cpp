/*
 * Checks native-segwit descriptors derived from the shared test phrase. The tests cover fixed
 * addresses and the fingerprint on mainnet and signet, public text that carries a checksum but no
 * private key and reads back to itself, refusal of damaged or mismatched text, and scripts derived
 * concurrently through copies matching a fresh parse.
 */
#include "Chains/Bitcoin/Descriptor.h"
#include "Chains/Bitcoin/BitcoinError.h"
#include "Chains/Bitcoin/DescriptorChecksum.h"
#include "Chains/Hd/Base58.h"
#include "Chains/Hd/Bip39.h"
#include "support/TestPhrase.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tarnwell;
using namespace tarnwell::btc;
using tarnwell::testing::testPhrase;

namespace {

// Derives the seed from the test phrase on each call and builds the BIP-84 descriptor for one
// keychain and network from it.
SecretDescriptor secret(Keychain keychain, Network network)
{
    SecureBytes seed = hd::bip39::seed(testPhrase);
    return SecretDescriptor::bip84(seed, keychain, network);
}

} // namespace

TEST(Descriptor, Bip84VectorsOnMainnet)
{
    SecretDescriptor external = secret(Keychain::external, Network::mainnet);
    SecretDescriptor internal = secret(Keychain::internal, Network::mainnet);
    EXPECT_EQ(external.publicDescriptor().address(0), "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu");
    EXPECT_EQ(external.publicDescriptor().address(1), "bc1qnjg0jd8228aq7egyzacy8cys3knf9xvrerkf9g");
    EXPECT_EQ(internal.publicDescriptor().address(0), "bc1q8c6fshw2dlwun7ekn9qwf37cu2rn755upcp6el");
    EXPECT_EQ(external.publicDescriptor().fingerprint(), 0x73c5da0au);

    // BIP-84 publishes the account key in its zpub form; the key material is the same.
    auto zpub = hd::base58::decodeCheck(
        "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs");
    ASSERT_TRUE(zpub.has_value());
    const auto& account = external.publicDescriptor().accountKey();
    // The decoded payload has 13 header bytes (version, depth, parent fingerprint, child number),
    // then a 32-byte chain code at bytes 13 to 45, then the key.
    EXPECT_EQ(Bytes(zpub->begin() + 13, zpub->begin() + 45), account.chainCode);
    EXPECT_EQ(Bytes(zpub->begin() + 45, zpub->end()), account.key);
}

TEST(Descriptor, Bip84OnSignetUsesCoinTypeOne)
{
    SecretDescriptor external = secret(Keychain::external, Network::signet);
    SecretDescriptor internal = secret(Keychain::internal, Network::signet);
    EXPECT_EQ(external.publicDescriptor().address(0), "tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl");
    EXPECT_EQ(internal.publicDescriptor().address(0), "tb1q9u62588spffmq4dzjxsr5l297znf3z6j5p2688");
    // On signet the key origin uses coin type 1' and the extended key is written in tpub form.
    EXPECT_NE(external.publicText().find("[73c5da0a/84'/1'/0']tpub"), std::string::npos);
}

TEST(Descriptor, PublicTextHasChecksumAndReadsBack)
{
    for (Network network : {Network::mainnet, Network::signet}) {
        for (Keychain keychain : {Keychain::external, Keychain::internal}) {
            SecretDescriptor s = secret(keychain, network);
            std::string text = s.publicText();
            // rfind from position 0 can only match at the start, so this checks that the text
            // begins with the prefix.
            EXPECT_EQ(text.rfind("wpkh([73c5da0a/84'/", 0), 0u) << text;
            EXPECT_NE(text.find(keychain == Keychain::external ? "/0/*)#" : "/1/*)#"), std::string::npos) << text;
            EXPECT_TRUE(verifyDescriptorChecksum(text, true).has_value());
            EXPECT_EQ(text.find("prv"), std::string::npos);
            Descriptor back = Descriptor::parse(text, network);
            EXPECT_EQ(back.toString(), text);
            EXPECT_EQ(back.address(7), s.publicDescriptor().address(7));
            // Hardened steps written as "h" read the same.
            std::string body = text.substr(0, text.find('#'));
            std::string hForm = body;
            // Every apostrophe becomes 'h'. toString still writes apostrophes and adds the
            // checksum back, so its output equals the original text.
            for (std::size_t p; (p = hForm.find('\'')) != std::string::npos;) hForm[p] = 'h';
            EXPECT_EQ(Descriptor::parse(hForm, network).toString(), text);
        }
    }
}

TEST(Descriptor, DamagedOrForeignTextIsRefused)
{
    std::string text = secret(Keychain::external, Network::mainnet).publicText();
    std::string badChecksum = text;
    // Setting the last checksum character to q, or to p when it already is q, always changes it.
    badChecksum.back() = badChecksum.back() == 'q' ? 'p' : 'q';
    std::string body = text.substr(0, text.find('#'));
    const std::pair<std::string, Network> cases[] = {
        {badChecksum, Network::mainnet},
        {text, Network::signet},                    // xpub on signet
        {"pkh" + body.substr(4), Network::mainnet}, // another script type
        {body.substr(0, body.size() - 3) + ")", Network::mainnet},
        {"wpkh([73c5da0a/84'/0'/0']xpub6Bogus/0/*)", Network::mainnet},
        {"", Network::mainnet},
    };
    for (const auto& [t, n] : cases) EXPECT_THROW(Descriptor::parse(t, n), BitcoinError) << t;
}

// Scripts are remembered once derived and shared by copies, from several threads at once: every
// way of reaching an index gives what a descriptor read afresh derives.
TEST(Descriptor, RememberedScriptsMatchFreshDerivationsFromEveryThread)
{
    const Descriptor original = secret(Keychain::external, Network::signet).publicDescriptor();
    const Descriptor copy = original;
    constexpr std::uint32_t count = 120;
    {
        // The jthreads join when the vector leaves the block, so every derivation has ended before
        // the checks below.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (std::uint32_t n = 0; n < count; ++n) {
                    // Threads 1 and 3 walk down from index 119 while 0 and 2 walk up. Threads 0
                    // and 1 use the original and 2 and 3 use the copy, so both objects are filled
                    // from both ends at once.
                    const std::uint32_t i = t % 2 ? count - 1 - n : n; // both ends at once
                    (t < 2 ? original : copy).scriptPubKey(i);
                }
            });
    }
    const Descriptor fresh = Descriptor::parse(original.toString(), Network::signet);
    // Besides indices the threads derived, the list includes count itself, which no thread
    // reached, values on both sides of 1 << 17, and two million.
    const std::uint32_t indices[] = {0, 1, 57, count - 1, count, (1u << 17) - 1, 1u << 17, 2'000'000};
    for (std::uint32_t i : indices) {
        const Bytes expected = fresh.scriptPubKey(i);
        EXPECT_EQ(original.scriptPubKey(i), expected) << i;
        EXPECT_EQ(copy.scriptPubKey(i), expected) << i;
        EXPECT_EQ(copy.address(i), fresh.address(i)) << i;
    }
    // Another keychain's copy never hands out this one's scripts.
    const Descriptor internal = secret(Keychain::internal, Network::signet).publicDescriptor();
    EXPECT_NE(internal.scriptPubKey(0), original.scriptPubKey(0));
    EXPECT_EQ(original.address(0), "tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl");
}
