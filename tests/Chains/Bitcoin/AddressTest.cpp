/*
 * Checks Bitcoin address parsing against fixed strings. Each valid case must parse on its own
 * network to the expected kind and output script, keep its text as given, and come back in
 * canonical form from that script. The second test lists texts that must not parse on the network
 * they are tried on: an address from the wrong network, stray spaces, a changed character, empty
 * text and text in another format.
 */
#include "Chains/Bitcoin/Address.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::btc;

TEST(Address, EveryKindParsesOnItsNetwork)
{
    // One address, the network it belongs to, the kind it must parse as and its output script in
    // bare hex.
    struct Case {
        const char* text;
        Network network;
        AddressKind kind;
        const char* script;
    };
    const Case cases[] = {
        {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", Network::mainnet, AddressKind::p2pkh,
         "76a91477bff20c60e522dfaa3350c39b030a5d004e839a88ac"},
        {"3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy", Network::mainnet, AddressKind::p2sh,
         "a914b472a266d0bd89c13706a4132ccfb16f7c3b9fcb87"},
        {"bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", Network::mainnet, AddressKind::p2wpkh,
         "0014c0cebcd6c3d3ca8c75dc5ec62ebe55330ef910e2"},
        {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", Network::mainnet, AddressKind::p2wpkh,
         "0014751e76e8199196d454941c45d1b3a323f1433bd6"},
        {"bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3", Network::mainnet, AddressKind::p2wsh,
         "00201863143c14c5166804bd19203356da136c985678cd4d27a1b8c6329604903262"},
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0", Network::mainnet, AddressKind::p2tr,
         "512079be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
        {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7", Network::signet, AddressKind::p2wsh,
         "00201863143c14c5166804bd19203356da136c985678cd4d27a1b8c6329604903262"},
        {"tb1pqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesf3hn0c", Network::signet, AddressKind::p2tr,
         "5120000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
        {"mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn", Network::signet, AddressKind::p2pkh,
         "76a914243f1394f44554f4ce3fd68649c19adc483ce92488ac"},
    };
    for (const auto& c : cases) {
        auto a = Address::parse(c.text, c.network);
        ASSERT_TRUE(a.has_value()) << c.text;
        EXPECT_EQ(a->kind, c.kind) << c.text;
        EXPECT_EQ(Hex::bare(a->scriptPubKey), c.script) << c.text;
        // The parsed text keeps the input's case, so the upper-case bech32 case stays upper-case
        // here.
        EXPECT_EQ(a->text, c.text);
        // Back from the script: the canonical (lower-case) form.
        std::string lower(c.text);
        // Only bech32 texts are lower-cased; they are recognised by a '1' as the third character
        // after a first letter from "bBtT". Base58 texts are case-sensitive and stay as written.
        // For example, "BC1QW508..." is expected back as "bc1qw508...", while "1BvB..." starts
        // with '1' and is left unchanged.
        if (lower.size() > 3 && lower[2] == '1' && std::string("bBtT").find(lower[0]) != std::string::npos)
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Address::fromScript(a->scriptPubKey, c.network), lower) << c.text;
    }
}

TEST(Address, OtherNetworksAndDamagedTextAreRefused)
{
    const std::pair<const char*, Network> cases[] = {
        {"bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", Network::signet},
        {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", Network::signet},
        {"3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy", Network::signet},
        {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7", Network::mainnet},
        {"mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn", Network::mainnet},
        {"bcrt1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", Network::signet},
        {" bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", Network::mainnet},
        {"bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu ", Network::mainnet},
        {"bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyv", Network::mainnet},
        {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN3", Network::mainnet},
        {"", Network::mainnet},
        {"0x52908400098527886E0F7030069857D2E4169EE7", Network::mainnet},
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqh2y7hd", Network::mainnet},
    };
    // Each text must fail on the network paired with it. The brackets in the failure message make
    // leading and trailing spaces visible.
    for (const auto& [text, network] : cases)
        EXPECT_FALSE(Address::parse(text, network).has_value()) << "[" << text << "]";
}
