/*
 * Checks the Tron network type's metadata, JSON form, hashing and explorer links. Also covers how
 * TronService picks its network from stored preferences, keeps its address across switches and
 * failed configures, validates and converts addresses, and parses and formats six-decimal amounts.
 * Several fixture tests end by asserting the fake server got no requests, showing that configuring
 * and switching stay local.
 */
#include "Chains/Hd/Base58.h"
#include "TronServiceFixture.h"

#include <unordered_set>

namespace tarnwell::testing {
namespace {

using Network = tron::Network;

TEST(TronNetwork, Members)
{
    // `allCases()` lists mainnet first, then nile.
    EXPECT_EQ(Network::allCases(), (std::array{Network::mainnet, Network::nile}));
    EXPECT_EQ(Network(Network::mainnet).rawValue(), "mainnet");
    EXPECT_EQ(Network(Network::nile).rawValue(), "nile");
    EXPECT_EQ(Network(Network::mainnet).displayName(), "Tron");
    EXPECT_EQ(Network(Network::nile).displayName(), "Tron Nile");
    EXPECT_EQ(Network(Network::mainnet).usdtContract(), "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t");
    EXPECT_EQ(Network(Network::nile).usdtContract(), "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf");
    EXPECT_FALSE(Network(Network::mainnet).isTestnet());
    EXPECT_TRUE(Network(Network::nile).isTestnet());
    EXPECT_EQ(TronService::Endpoints::production().mainnet, "https://api.trongrid.io");
    EXPECT_EQ(TronService::Endpoints::production().nile, "https://nile.trongrid.io");
    EXPECT_EQ(TronService::networkKey, "tarnwell.tron.network");
    EXPECT_EQ(TronService::trxDecimals, 6u);
    EXPECT_EQ(TronService::usdtDecimals, 6u);
}

TEST(TronNetwork, JsonIsTheRawText)
{
    for (Network network : Network::allCases()) {
        // Implicit conversion to JSON produces the raw-value string, and `get<Network>()` reverses
        // it.
        const nlohmann::json encoded = network;
        EXPECT_EQ(encoded, std::string(network.rawValue()));
        EXPECT_EQ(encoded.get<Network>(), network);
    }
    // Decoding is case-sensitive and rejects non-strings, both with `std::invalid_argument`.
    EXPECT_THROW(nlohmann::json("Mainnet").get<Network>(), std::invalid_argument);
    EXPECT_THROW(nlohmann::json(1).get<Network>(), std::invalid_argument);
}

TEST(TronNetwork, NetworksHash)
{
    // The duplicate nile collapses, leaving two elements.
    const std::unordered_set<Network> both = {Network::mainnet, Network::nile, Network::nile};
    EXPECT_EQ(both.size(), 2u);
    EXPECT_TRUE(both.contains(Network::mainnet));
    EXPECT_TRUE(both.contains(Network::nile));
    EXPECT_NE(std::hash<Network>{}(Network::mainnet), std::hash<Network>{}(Network::nile));
}

TEST(TronNetwork, ExplorerLinks)
{
    const std::string id(64, 'a');
    EXPECT_EQ(Network(Network::mainnet).explorerTxURL(id), "https://tronscan.org/#/transaction/" + id);
    EXPECT_EQ(Network(Network::nile).explorerTxURL(id), "https://nile.tronscan.org/#/transaction/" + id);
    EXPECT_EQ(Network(Network::mainnet).explorerAddressURL(testAddress),
              std::string("https://tronscan.org/#/address/") + testAddress);
    EXPECT_EQ(Network(Network::nile).explorerAddressURL(testAddress),
              std::string("https://nile.tronscan.org/#/address/") + testAddress);
    // Texts that cannot stand in a web address give no link instead of a broken one.
    for (const char* bad : {"a b", "a\nb", "<script>", "caf\xc3\xa9", "100%", "a#b"}) {
        EXPECT_FALSE(Network(Network::nile).explorerTxURL(bad)) << bad;
        EXPECT_FALSE(Network(Network::mainnet).explorerAddressURL(bad)) << bad;
    }
}

TEST_F(TronServiceTest, StartsUnconfiguredOnNile)
{
    EXPECT_FALSE(service.isConfigured());
    EXPECT_FALSE(service.publicAddress());
    EXPECT_EQ(service.currentNetwork(), Network::nile);
}

TEST_F(TronServiceTest, ConfigureReadsThePreferenceAndDerivesTheAddress)
{
    struct Case {
        std::optional<PreferenceValue> stored;
        Network expected;
    };
    // Only the exact string "mainnet" selects mainnet; other casing, a trailing space or a
    // non-string value all fall back to nile.
    const Case cases[] = {
        {std::nullopt, Network::nile},
        {PreferenceValue(std::string("nile")), Network::nile},
        {PreferenceValue(std::string("Mainnet")), Network::nile},
        {PreferenceValue(std::string("MAINNET")), Network::nile},
        {PreferenceValue(std::string("mainnet ")), Network::nile},
        {PreferenceValue(true), Network::nile},
        {PreferenceValue(std::string("mainnet")), Network::mainnet},
    };
    // All cases reuse one service, so each `configure` must re-read the preference. The key is
    // removed for the empty case so an earlier value cannot leak in.
    for (const auto& c : cases) {
        if (c.stored)
            preferences->set(std::string(TronService::networkKey), *c.stored);
        else
            preferences->remove(std::string(TronService::networkKey));
        service.configure(testPhrase);
        EXPECT_EQ(service.currentNetwork(), c.expected);
        EXPECT_TRUE(service.isConfigured());
        EXPECT_EQ(service.publicAddress(), testAddress);
    }
    // Configuring reads only preferences and derives the address locally.
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(TronServiceTest, InvalidPhraseKeepsTheEarlierAddressButReadsTheNetwork)
{
    configured();
    preferences->set(std::string(TronService::networkKey), std::string("mainnet"));
    // The bad phrase throws `invalidMnemonic`, yet the network is still re-read as mainnet and the
    // earlier address survives.
    expectWalletError([&] { service.configure("abandon abandon abandon"); }, WalletError::Kind::invalidMnemonic);
    EXPECT_EQ(service.currentNetwork(), Network::mainnet);
    EXPECT_EQ(service.publicAddress(), testAddress);

    // A service built without endpoints stays unconfigured after an empty phrase.
    TronService fresh(std::make_shared<CurlHttpClient>(), preferences, clock);
    expectWalletError([&] { fresh.configure(""); }, WalletError::Kind::invalidMnemonic);
    EXPECT_FALSE(fresh.isConfigured());
}

TEST_F(TronServiceTest, SwitchStoresTheRawTextAndKeepsTheAddress)
{
    configured();
    service.switchNetwork(Network::mainnet);
    // The stored value is the raw text, the same form `configure` accepts.
    EXPECT_EQ(preferences->text(std::string(TronService::networkKey)), "mainnet");
    EXPECT_EQ(service.currentNetwork(), Network::mainnet);
    service.switchNetwork(Network::nile);
    EXPECT_EQ(preferences->text(std::string(TronService::networkKey)), "nile");
    EXPECT_EQ(service.currentNetwork(), Network::nile);
    EXPECT_EQ(service.publicAddress(), testAddress);
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST(TronStatics, Validate)
{
    EXPECT_TRUE(TronService::validate(testAddress));
    EXPECT_TRUE(TronService::validate("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t"));
    // Rejected inputs are empty text, a leading or trailing space, a changed last character, a
    // hex-form address and an address starting with '1'.
    for (const char* bad : {"", " TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t ",
                            "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6T", "0xa614f803b6fd780986a42c78ec9c7f77e6ded13c",
                            "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2"})
        EXPECT_FALSE(TronService::validate(bad)) << bad;
}

TEST(TronStatics, Base58ToHex)
{
    // The result is 21 bytes as 42 hex digits, beginning with the byte 0x41.
    EXPECT_EQ(TronService::base58ToHex("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t"),
              "41a614f803b6fd780986a42c78ec9c7f77e6ded13c");
    const auto hex = TronService::base58ToHex(testAddress);
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->size(), 42u);
    EXPECT_EQ(hex->substr(0, 2), "41");
    // Changing the last character breaks the checksum.
    EXPECT_FALSE(TronService::base58ToHex("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6u"));
    // Payloads of 20 and 22 bytes with valid checksums are both refused, so only a 21-byte payload
    // converts.
    EXPECT_FALSE(TronService::base58ToHex(hd::base58::encodeCheck(Bytes(20, 0x41))));
    EXPECT_FALSE(TronService::base58ToHex(hd::base58::encodeCheck(Bytes(22, 0x41))));
    EXPECT_FALSE(TronService::base58ToHex(""));
}

TEST(TronStatics, ParseAndFormat)
{
    // Six decimals scale 1.5 to 1.5 × 10^6 = 1,500,000.
    EXPECT_EQ(TronService::parseTRX("1.5"), 1'500'000u);
    EXPECT_EQ(TronService::parseTRX("0"), 0u);
    // A comma also works as the decimal separator, so 2.25 becomes 2,250,000.
    EXPECT_EQ(TronService::parseUSDT("2,25"), 2'250'000u);
    // Seven fractional digits exceed the six allowed and yield nullopt.
    EXPECT_EQ(TronService::parseUSDT("1.1234567"), std::nullopt);
    EXPECT_EQ(TronService::parseTRX("abc"), std::nullopt);
    EXPECT_EQ(TronService::parseTRX(""), std::nullopt);
    // 18446744073709.551615 scales to 18446744073709551615, the largest uint64, and one unit more
    // overflows to nullopt.
    EXPECT_EQ(TronService::parseTRX("18446744073709.551615"), 18'446'744'073'709'551'615u);
    EXPECT_EQ(TronService::parseTRX("18446744073709.551616"), std::nullopt);
    // Trailing zeros are trimmed, so 1,000,000 prints as "1" and 1 as "0.000001".
    EXPECT_EQ(TronService::formatTRX(1'500'000), "1.5");
    EXPECT_EQ(TronService::formatTRX(1'000'000), "1");
    EXPECT_EQ(TronService::formatTRX(1), "0.000001");
}

} // namespace
} // namespace tarnwell::testing
