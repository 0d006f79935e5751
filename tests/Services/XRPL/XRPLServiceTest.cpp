/*
 * Checks the XRPL network enumeration and its explorer links, and how XRPLService picks, stores
 * and switches its network. It also checks how the service derives its address from a recovery
 * phrase and how it parses, formats and validates XRP amounts, RLUSD amounts and addresses.
 * Fixture tests run against the three FakeRippled instances and use requestCount to show that
 * configuring and switching network send no requests. The amount and address checks call static
 * members and need no instance. The defaults test points the process-wide paths at a temporary
 * folder and resets them at the end.
 */
#include "Platform/Paths.h"
#include "XRPLServiceFixture.h"
#include "fakes/TempFolder.h"

using namespace tarnwell;
using namespace tarnwell::testing::xrpl;
using Net = tarnwell::xrpl::Network;

// Raw values are matched case-sensitively, so "Mainnet" gives no network; the first production
// server of each list must equal that network's apiURL.
TEST(XRPLNetwork, Members)
{
    EXPECT_EQ(Net::allCases(), (std::array<Net::Value, 2>{Net::mainnet, Net::testnet}));
    EXPECT_EQ(Net(Net::mainnet).rawValue(), "mainnet");
    EXPECT_EQ(Net(Net::testnet).rawValue(), "testnet");
    EXPECT_EQ(Net::fromRawValue("mainnet"), Net::mainnet);
    EXPECT_EQ(Net::fromRawValue("testnet"), Net::testnet);
    EXPECT_EQ(Net::fromRawValue("Mainnet"), std::nullopt);
    EXPECT_EQ(Net(Net::mainnet).displayName(), "XRP Ledger");
    EXPECT_EQ(Net(Net::testnet).displayName(), "XRPL Testnet");
    EXPECT_FALSE(Net(Net::mainnet).isTestnet());
    EXPECT_TRUE(Net(Net::testnet).isTestnet());
    EXPECT_EQ(Net(Net::mainnet).rlusdIssuer(), mainnetIssuer);
    EXPECT_EQ(Net(Net::testnet).rlusdIssuer(), testnetIssuer);
    EXPECT_EQ(XRPLService::rlusdCurrencyHex, rlusdHex);
    EXPECT_EQ(XRPLService::networkKey, "tarnwell.xrpl.network");
    EXPECT_EQ(XRPLService::xrpDecimals, 6u);
    const auto servers = XRPLService::Endpoints::production();
    EXPECT_EQ(servers.mainnet.size(), 2u);
    EXPECT_EQ(servers.testnet.size(), 1u);
    EXPECT_EQ(servers.mainnet[0], Net(Net::mainnet).apiURL());
    EXPECT_EQ(servers.testnet[0], Net(Net::testnet).apiURL());
}

TEST(XRPLNetwork, ExplorerLinks)
{
    const std::string hash = "E08D6E9754025BA2534A78707605E0601F03ACE063687A0CA1BDDACFCD1698C7";
    EXPECT_EQ(Net(Net::mainnet).explorerTxURL(hash), "https://livenet.xrpl.org/transactions/" + hash);
    EXPECT_EQ(Net(Net::testnet).explorerTxURL(hash), "https://testnet.xrpl.org/transactions/" + hash);
    EXPECT_EQ(Net(Net::mainnet).explorerAddressURL(mainnetIssuer),
              std::string("https://livenet.xrpl.org/accounts/") + mainnetIssuer);
    EXPECT_EQ(Net(Net::testnet).explorerAddressURL(testnetIssuer),
              std::string("https://testnet.xrpl.org/accounts/") + testnetIssuer);
    // A text that cannot be part of a web address gives no link rather than a wrong one.
    EXPECT_EQ(Net(Net::mainnet).explorerTxURL("AB CD"), std::nullopt);
    // Dots and slashes are refused too, so the text cannot lead out of the transactions path.
    EXPECT_EQ(Net(Net::mainnet).explorerTxURL("../../evil"), std::nullopt);
    EXPECT_EQ(Net(Net::testnet).explorerAddressURL("r?x=1"), std::nullopt);
}

// Created with no arguments, or without a store, the service keeps its choice in the
// process's one preferences store.
TEST(XRPLServiceDefaults, UsesTheSharedPreferencesStore)
{
    tarnwell::testing::TempFolder folder;
    // The shared store then writes into the throwaway folder; the empty paths at the end undo this
    // override for later tests.
    paths::overrideForTesting(folder.path() / "data", folder.path() / "config");
    XRPLService service;
    EXPECT_FALSE(service.isConfigured());
    EXPECT_EQ(service.currentNetwork(), Net::testnet);
    service.switchNetwork(Net::mainnet);
    EXPECT_EQ(defaultPreferences()->text(std::string(XRPLService::networkKey)), "mainnet");

    // Passing nullptr still uses the shared store, so this service reads the "mainnet" written by
    // the service above.
    XRPLService withoutStore(nullptr);
    withoutStore.configure(testPhrase);
    EXPECT_EQ(withoutStore.currentNetwork(), Net::mainnet);
    paths::overrideForTesting({}, {});
}

TEST_F(XRPLServiceTest, StartsUnconfiguredOnTestnet)
{
    EXPECT_FALSE(service.isConfigured());
    EXPECT_EQ(service.publicAddress(), std::nullopt);
    EXPECT_EQ(service.currentNetwork(), Net::testnet);
}

TEST_F(XRPLServiceTest, ConfigureReadsTheNetworkPreferenceAndDerivesTheAddress)
{
    struct Case {
        std::optional<PreferenceValue> stored;
        Net expected;
    };
    // Only the exact string "mainnet" selects mainnet; a missing key, other casing, a trailing
    // space or a value that is not a string all fall back to testnet.
    const Case cases[] = {
        {std::nullopt, Net::testnet},
        {PreferenceValue(std::string("mainnet")), Net::mainnet},
        {PreferenceValue(std::string("Mainnet")), Net::testnet},
        {PreferenceValue(std::string("MAINNET")), Net::testnet},
        {PreferenceValue(std::string("testnet")), Net::testnet},
        {PreferenceValue(std::string("mainnet ")), Net::testnet},
        {PreferenceValue(true), Net::testnet},
    };
    for (const auto& c : cases) {
        if (c.stored)
            preferences->set(std::string(XRPLService::networkKey), *c.stored);
        else
            preferences->remove(std::string(XRPLService::networkKey));
        // The same service is configured again on each pass, and each pass must give the same
        // address.
        service.configure(testPhrase);
        EXPECT_EQ(service.currentNetwork(), c.expected);
        EXPECT_TRUE(service.isConfigured());
        EXPECT_EQ(service.publicAddress(), ownAddress());
    }
    // Pins the address derived from the test phrase, so a change in derivation fails here.
    EXPECT_EQ(ownAddress(), "rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v3");
    // Reading the preference and deriving the address happen locally; not one fake may have been
    // asked anything.
    EXPECT_EQ(requestCount(), 0u);
}

TEST_F(XRPLServiceTest, RefusedPhraseSetsTheNetworkButKeepsTheAddress)
{
    service.configure(testPhrase);
    preferences->set(std::string(XRPLService::networkKey), std::string("mainnet"));
    // The network is read before the phrase is refused, so it changes to mainnet while the address
    // from the earlier phrase stays.
    expectWalletError([&] { service.configure("abandon abandon abandon"); }, WalletError::Kind::invalidMnemonic);
    EXPECT_EQ(service.currentNetwork(), Net::mainnet);
    EXPECT_EQ(service.publicAddress(), ownAddress());

    XRPLService fresh(preferences, defaultHttpClient(), servers());
    expectWalletError([&] { fresh.configure("zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo"); },
                      WalletError::Kind::invalidMnemonic);
    // A phrase that is refused leaves a new service unconfigured.
    EXPECT_FALSE(fresh.isConfigured());
}

TEST_F(XRPLServiceTest, SwitchNetworkStoresTheChoiceAndKeepsTheAddress)
{
    service.configure(testPhrase);
    service.switchNetwork(Net::mainnet);
    EXPECT_EQ(service.currentNetwork(), Net::mainnet);
    EXPECT_EQ(preferences->text(std::string(XRPLService::networkKey)), "mainnet");
    service.switchNetwork(Net::testnet);
    EXPECT_EQ(service.currentNetwork(), Net::testnet);
    EXPECT_EQ(preferences->text(std::string(XRPLService::networkKey)), "testnet");
    EXPECT_EQ(service.publicAddress(), ownAddress());
    EXPECT_EQ(requestCount(), 0u);
}

// parseXRP turns decimal text into drops at 6 decimals, for example "1.5" to 1,500,000 and
// "0.000001" to 1. It trims surrounding whitespace and takes a comma as the decimal point. It
// refuses a sign, an exponent, inner spaces, a second point and a seventh decimal.
TEST(XRPLAmounts, ParseAndFormatXrp)
{
    struct Case {
        const char* text;
        std::optional<std::uint64_t> drops;
    };
    const Case cases[] = {
        {"1.5", 1'500'000},
        {" 1,5\n", 1'500'000},
        {"\t2\n", 2'000'000},
        {"0", 0},
        {"0.000001", 1},
        {"18446744073709.551615", 18'446'744'073'709'551'615ull},
        {"18446744073709.551616", std::nullopt},
        {"", std::nullopt},
        {"1.1234567", std::nullopt},
        {"1.2.3", std::nullopt},
        {"-1", std::nullopt},
        {"1e3", std::nullopt},
        {"1 000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(XRPLService::parseXRP(c.text), c.drops) << "[" << c.text << "]";
    // formatXRP drops trailing zeros, so 1,500,000 drops give "1.5" and 12 drops give "0.000012".
    EXPECT_EQ(XRPLService::formatXRP(12), "0.000012");
    EXPECT_EQ(XRPLService::formatXRP(1'500'000), "1.5");
    EXPECT_EQ(XRPLService::formatXRP(0), "0");
    EXPECT_EQ(XRPLService::formatXRP(18'446'744'073'709'551'615ull), "18446744073709.551615");
}

// validRLUSDAmount returns the trimmed text with a comma decimal turned into a point and trailing
// zeros kept ("2,50" gives "2.50"). It allows at most 15 fraction digits and 16 significant
// digits, so a large number with one significant digit passes. Zero, signs, grouping commas and a
// 1 followed by 96 zeros give nullopt.
TEST(XRPLAmounts, ValidRlusdAmount)
{
    struct Case {
        std::string text;
        std::optional<std::string> valid;
    };
    const Case cases[] = {
        {" 12,5 ", "12.5"},
        {"2,50", "2.50"},
        {"12.5", "12.5"},
        {"\t12.5\u00A0", "12.5"},
        {"12.5\n", "12.5"}, // a pasted line break is not part of the amount
        {"\n12.5\r\n", "12.5"},
        {"0", std::nullopt},
        {"0.000", std::nullopt},
        {"0." + std::string(15, '0') + "1", std::nullopt},                      // 16 fraction digits
        {"0." + std::string(14, '0') + "1", "0." + std::string(14, '0') + "1"}, // 15
        {"1,000.5", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-5", std::nullopt},
        {"1234567890123456", "1234567890123456"}, // 16 significant digits
        {"12345678901234567", std::nullopt},      // 17: the ledger would round
        {"1234567890.1234567", std::nullopt},
        {"100000000000000000000", "100000000000000000000"}, // one significant digit
        {"1" + std::string(96, '0'), std::nullopt},         // beyond the ledger's range
    };
    for (const auto& c : cases) EXPECT_EQ(XRPLService::validRLUSDAmount(c.text), c.valid) << "[" << c.text << "]";
}

TEST(XRPLAmounts, RlusdAmountProblemsInWords)
{
    EXPECT_EQ(XRPLService::rlusdAmountProblem(" 12,5 "), std::nullopt);
    EXPECT_EQ(XRPLService::rlusdAmountProblem("12345678901234567"),
              "The XRP Ledger keeps at most 16 significant digits of an RLUSD amount. Enter fewer digits.");
    EXPECT_EQ(XRPLService::rlusdAmountProblem("0"), "Enter an RLUSD amount above 0 with at most 15 decimal places.");
    // This text breaks both the decimal-place and the significant-digit limits, yet gets the
    // decimal-place message, so that check comes first.
    EXPECT_EQ(XRPLService::rlusdAmountProblem("1.0000000000000001"),
              "Enter an RLUSD amount above 0 with at most 15 decimal places.");
    EXPECT_EQ(XRPLService::rlusdAmountProblem("1" + std::string(96, '0')),
              "This RLUSD amount is too large for the XRP Ledger.");
}

// validate does no trimming, so a leading or trailing space makes the address invalid. Changing
// only the last character also fails, and a hex address in another format is refused.
TEST(XRPLAddress, ValidateTakesTheTextAsGiven)
{
    EXPECT_TRUE(XRPLService::validate("rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v3"));
    EXPECT_TRUE(XRPLService::validate(mainnetIssuer));
    EXPECT_TRUE(XRPLService::validate(testnetIssuer));
    EXPECT_FALSE(XRPLService::validate("rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v3 "));
    EXPECT_FALSE(XRPLService::validate(" rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v3"));
    EXPECT_FALSE(XRPLService::validate("rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v4"));
    EXPECT_FALSE(XRPLService::validate(""));
    EXPECT_FALSE(XRPLService::validate("0x9858EfFD232B4033E47d90003D41EC34EcaEda94"));
}
