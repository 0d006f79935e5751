/*
 * Tests the parts of SolanaService around sending: the Network value type, static address
 * validation and amount formatting, configure and network switching through the preference store,
 * balance fetching with its mainnet fallback, and estimateSend. Most tests run against a
 * FakeSolanaRpc whose /mainnet, /fallback and /devnet paths serve as the three endpoints, with a
 * MemoryPreferences from which the service reads its network. configureOn writes the network into
 * preferences before calling configure, then clears the node's record so each test sees only its
 * own calls. Many tests pin exact request bodies: id, method, parameters and the confirmed
 * commitment.
 */
#include "Services/SolanaService.h"
#include "Chains/Solana/SolanaError.h"
#include "Models/WalletError.h"
#include "Platform/Http.h"
#include "Platform/Preferences.h"
#include "fakes/FakeSolanaRpc.h"
#include "fakes/SolanaFixtures.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace tarnwell;
using nlohmann::json;
using tarnwell::testing::FakeHttpServer;
using tarnwell::testing::FakeSolanaRpc;
using tarnwell::testing::messageOf;
using tarnwell::testing::solanaFixtures;

namespace {

const std::string phrase = solanaFixtures()["phrase"].get<std::string>();
// The id the test requires SolanaService::tokenProgramId to equal; fake accounts owned by it are
// read as token accounts.
const std::string tokenProgram = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
// The text the service gives for any answer it cannot parse.
const std::string unreadable = "The Solana node sent an answer that could not be read.";

std::string text(const json& j) { return j.get<std::string>(); }
std::string address() { return text(solanaFixtures()["address"]); }
std::string ownAta(const char* network)
{
    return text(solanaFixtures()["associatedTokenAccounts"][network]["address"]);
}
std::string recipient() { return text(solanaFixtures()["transactions"]["recipient"]); }
std::string recipientAta() { return text(solanaFixtures()["transactions"]["recipientDevnetAta"]); }

// The server closes when it goes out of scope at return, so the URL names a port nobody listens on
// and any request to it fails to connect.
std::string deadUrl()
{
    FakeHttpServer gone;
    return gone.baseUrl() + "/dead";
}

class SolanaServiceTest : public ::testing::Test {
protected:
    FakeSolanaRpc node;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();

    SolanaService::Endpoints endpoints() { return {node.url("/mainnet"), node.url("/fallback"), node.url("/devnet")}; }
    std::unique_ptr<SolanaService> make(SolanaService::Endpoints e)
    {
        return std::make_unique<SolanaService>(defaultHttpClient(), preferences, std::move(e));
    }
    // Declared after node and preferences, and members are initialised in declaration order, so
    // make() sees both of them already built.
    std::unique_ptr<SolanaService> service = make(endpoints());

    void configureOn(sol::Network network)
    {
        // configure reads the network from preferences, so it is stored as raw text before
        // configuring.
        preferences->set(std::string(SolanaService::networkKey), std::string(network.rawValue()));
        service->configure(phrase);
        // clear drops the recorded calls but keeps the scripted answers: the balance test scripts
        // its results before configureOn and still receives them.
        node.clear();
    }
};

} // namespace

// MARK: Networks

TEST(SolanaNetwork, Members)
{
    // Exactly two networks, with mainnet first.
    EXPECT_EQ(sol::Network::allCases(),
              (std::array<sol::Network::Value, 2>{sol::Network::mainnet, sol::Network::devnet}));
    sol::Network mainnet = sol::Network::mainnet, devnet = sol::Network::devnet;
    EXPECT_EQ(mainnet.rawValue(), "mainnet");
    EXPECT_EQ(devnet.rawValue(), "devnet");
    EXPECT_EQ(mainnet.displayName(), "Solana");
    EXPECT_EQ(devnet.displayName(), "Solana Devnet");
    EXPECT_EQ(mainnet.cluster(), "mainnet-beta");
    EXPECT_EQ(devnet.cluster(), "devnet");
    EXPECT_FALSE(mainnet.isTestnet());
    EXPECT_TRUE(devnet.isTestnet());
    EXPECT_EQ(mainnet.usdcMint(), "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v");
    EXPECT_EQ(devnet.usdcMint(), "4zMMC9srt5Ri5X14GAgXhaHii3GnPAEERYPJgZJDncDU");
    // Only the scheme is checked, so the test holds whatever host the endpoints use.
    EXPECT_EQ(mainnet.rpcURL().substr(0, 8), "https://");
    EXPECT_EQ(devnet.rpcURL().substr(0, 8), "https://");
    auto production = SolanaService::Endpoints::production();
    EXPECT_EQ(production.mainnet, mainnet.rpcURL());
    EXPECT_EQ(production.devnet, devnet.rpcURL());
    EXPECT_NE(production.mainnetFallback, production.mainnet);
    EXPECT_EQ(SolanaService::tokenProgramId, tokenProgram);
    EXPECT_EQ(SolanaService::networkKey, "tarnwell.solana.network");
    EXPECT_EQ(SolanaService::usdcDecimals, 6u);
}

TEST(SolanaNetwork, JsonIsTheRawTextAndNetworksHash)
{
    // The repeated devnet collapses, so equal networks hash and compare equal.
    std::unordered_set<sol::Network> both = {sol::Network::mainnet, sol::Network::devnet, sol::Network::devnet};
    EXPECT_EQ(both.size(), 2u);
    // The JSON form is the raw value alone: reading is case-sensitive, a number throws, and
    // fromRawValue gives an empty result for any name that is not one of the two.
    EXPECT_EQ(json(sol::Network(sol::Network::mainnet)).dump(), R"("mainnet")");
    EXPECT_EQ(json::parse(R"("devnet")").get<sol::Network>(), sol::Network::devnet);
    EXPECT_THROW(json::parse(R"("Mainnet")").get<sol::Network>(), json::exception);
    EXPECT_THROW(json::parse("1").get<sol::Network>(), json::exception);
    EXPECT_FALSE(sol::Network::fromRawValue("testnet"));
}

TEST(SolanaNetwork, ExplorerLinks)
{
    sol::Network mainnet = sol::Network::mainnet, devnet = sol::Network::devnet;
    // Devnet links add the cluster as a query; mainnet links carry none.
    EXPECT_EQ(mainnet.explorerTxURL("5sig"), "https://explorer.solana.com/tx/5sig");
    EXPECT_EQ(devnet.explorerTxURL("5sig"), "https://explorer.solana.com/tx/5sig?cluster=devnet");
    EXPECT_EQ(mainnet.explorerAddressURL(address()), "https://explorer.solana.com/address/" + address());
    EXPECT_EQ(devnet.explorerAddressURL(address()),
              "https://explorer.solana.com/address/" + address() + "?cluster=devnet");
    // Text that cannot be part of a link gives no link rather than a broken one.
    for (const char* bad : {"a b", "a?b", "a/b", "a#b", "\xc3\xa9"}) EXPECT_FALSE(devnet.explorerTxURL(bad)) << bad;
}

// MARK: Static helpers

TEST(SolanaStatic, Validate)
{
    std::string good = address();
    struct Row {
        std::string text;
        bool valid;
    };
    // A valid address is base58 text that decodes to exactly 32 bytes, with no spaces around it.
    // The four rows that change character 10 each put in one of the characters base58 leaves out
    // of its alphabet.
    std::vector<Row> rows = {
        {good, true},
        {"11111111111111111111111111111111", true}, // 32 zero bytes
        {" " + good, false},
        {good + " ", false},
        {good.substr(0, 10) + "0" + good.substr(11), false},
        {good.substr(0, 10) + "O" + good.substr(11), false},
        {good.substr(0, 10) + "I" + good.substr(11), false},
        {good.substr(0, 10) + "l" + good.substr(11), false},
        {std::string(31, '2'), false},
        {std::string(45, '2'), false},
        {std::string(44, 'z'), false}, // 44 characters of 33 bytes
        {std::string(33, '1'), false}, // 33 zero bytes
        {"", false},
    };
    for (const Row& row : rows) EXPECT_EQ(SolanaService::validate(row.text), row.valid) << row.text;
}

TEST(SolanaStatic, FormatAndParse)
{
    // formatSOL keeps at most six decimals and drops trailing zeros: 123456789 lamports is
    // 0.123456789 SOL, shown as 0.123456, and 1 lamport shows as 0. parseSOL allows nine decimals
    // within 64 bits: 18446744073.709551615 is exactly 2^64-1 lamports, while 18446744074 would
    // exceed it. parseUSDC allows six decimals, and 18446744073709.551616 is one unit past 2^64-1.
    EXPECT_EQ(SolanaService::formatSOL(1500000000), "1.5");
    EXPECT_EQ(SolanaService::formatSOL(123456789), "0.123456");
    EXPECT_EQ(SolanaService::formatSOL(1), "0");
    EXPECT_EQ(SolanaService::formatSOL(0), "0");
    EXPECT_EQ(SolanaService::parseSOL("1.5"), 1500000000u);
    EXPECT_EQ(SolanaService::parseSOL("0.0000000001"), std::nullopt);
    EXPECT_EQ(SolanaService::parseSOL("18446744074"), std::nullopt);
    EXPECT_EQ(SolanaService::parseSOL("18446744073.709551615"), 18446744073709551615ull);
    EXPECT_EQ(SolanaService::parseSOL(""), std::nullopt);
    EXPECT_EQ(SolanaService::parseSOL("abc"), std::nullopt);
    EXPECT_EQ(SolanaService::parseUSDC("2.5"), 2500000u);
    EXPECT_EQ(SolanaService::parseUSDC("0.0000001"), std::nullopt);
    EXPECT_EQ(SolanaService::parseUSDC("18446744073709.551616"), std::nullopt);
}

// MARK: Configuration and switching

TEST_F(SolanaServiceTest, ConfigureReadsTheNetworkThenDerivesTheAddress)
{
    EXPECT_FALSE(service->isConfigured());
    EXPECT_EQ(service->publicAddress(), std::nullopt);
    EXPECT_EQ(service->currentNetwork(), sol::Network::devnet);

    struct Row {
        std::optional<PreferenceValue> stored;
        sol::Network expected;
    };
    // Only the exact raw text selects mainnet; another case, a leading space or a non-text value
    // all fall back to devnet. Each row configures again, which rereads the preference.
    std::vector<Row> rows = {{std::nullopt, sol::Network::devnet},
                             {std::string("mainnet"), sol::Network::mainnet},
                             {std::string("Mainnet"), sol::Network::devnet},
                             {std::string("MAINNET"), sol::Network::devnet},
                             {std::string("devnet"), sol::Network::devnet},
                             {std::string(" mainnet"), sol::Network::devnet},
                             {true, sol::Network::devnet}};
    for (const Row& row : rows) {
        if (row.stored)
            preferences->set(std::string(SolanaService::networkKey), *row.stored);
        else
            preferences->remove(std::string(SolanaService::networkKey));
        service->configure(phrase);
        EXPECT_EQ(service->currentNetwork(), row.expected);
        EXPECT_EQ(service->publicAddress(), address());
        EXPECT_TRUE(service->isConfigured());
    }
    // configure asks the node nothing.
    EXPECT_EQ(node.calls().size(), 0u);
}

TEST_F(SolanaServiceTest, PhrasesSplitAtSpacesOnly)
{
    // Runs of spaces and leading or trailing spaces are skipped; the next test shows that a tab
    // does not count as a separator.
    service->configure(
        "  abandon abandon abandon abandon abandon abandon  abandon abandon abandon abandon abandon about ");
    EXPECT_EQ(service->publicAddress(), address());
}

// A refused phrase leaves the earlier address in place, yet the network changes to the stored
// mainnet, so configure reads the preference before it checks the phrase. A single word and a
// tab-joined phrase are both refused.
TEST_F(SolanaServiceTest, ARefusedPhraseKeepsTheAddressButSetsTheNetwork)
{
    EXPECT_EQ(messageOf([&] { service->configure(""); }), "Invalid recovery phrase.");
    EXPECT_FALSE(service->isConfigured());
    service->configure(phrase);
    preferences->set(std::string(SolanaService::networkKey), std::string("mainnet"));
    for (const char* bad :
         {"abandon", "abandon\tabandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"})
        EXPECT_EQ(messageOf([&] { service->configure(bad); }), "Invalid recovery phrase.");
    EXPECT_EQ(service->currentNetwork(), sol::Network::mainnet);
    EXPECT_EQ(service->publicAddress(), address());
}

// The address does not depend on the network; only the stored choice changes.
TEST_F(SolanaServiceTest, SwitchingStoresTheChoiceAndKeepsTheAddress)
{
    service->configure(phrase);
    service->switchNetwork(sol::Network::mainnet);
    EXPECT_EQ(service->currentNetwork(), sol::Network::mainnet);
    EXPECT_EQ(preferences->text(std::string(SolanaService::networkKey)), "mainnet");
    EXPECT_EQ(service->publicAddress(), address());
    service->switchNetwork(sol::Network::devnet);
    EXPECT_EQ(preferences->text(std::string(SolanaService::networkKey)), "devnet");
    EXPECT_EQ(service->publicAddress(), address());
}

// MARK: Balances

TEST_F(SolanaServiceTest, BalancesBeforeConfigureFail)
{
    // Fails as an internal error before any request is made.
    try {
        service->fetchBalances();
        ADD_FAILURE();
    } catch (const WalletError& error) {
        EXPECT_EQ(error.kind(), WalletError::Kind::internalError);
        EXPECT_STREQ(error.what(), "Solana not configured.");
    }
    EXPECT_EQ(node.calls().size(), 0u);
}

// Per network: getBalance on the wallet address with id 1, then getTokenAccountBalance on that
// network's own token account with id 2, both with confirmed commitment. configureOn clears the
// record, so each round has exactly two calls.
TEST_F(SolanaServiceTest, BalancesOnEachNetworkAskThePrimaryWithConfirmedCommitment)
{
    for (const char* network : {"devnet", "mainnet"}) {
        SCOPED_TRACE(network);
        std::string path = std::string("/") + network;
        node.result(path, "getBalance", FakeSolanaRpc::withContext(1500000000));
        node.result(path, "getTokenAccountBalance",
                    FakeSolanaRpc::withContext({{"amount", "2500000"}, {"decimals", 6}}));
        configureOn(*sol::Network::fromRawValue(network));
        EXPECT_EQ(service->fetchBalances(), (SolanaService::SolanaBalances{1500000000, 2500000}));
        auto calls = node.calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].path, path);
        EXPECT_EQ(calls[0].body, R"({"id":1,"jsonrpc":"2.0","method":"getBalance","params":[")" + address()
                                     + R"(",{"commitment":"confirmed"}]})");
        EXPECT_EQ(calls[1].path, path);
        EXPECT_EQ(calls[1].body, R"({"id":2,"jsonrpc":"2.0","method":"getTokenAccountBalance","params":[")"
                                     + ownAta(network) + R"(",{"commitment":"confirmed"}]})");
    }
}

TEST_F(SolanaServiceTest, DevnetBalanceFailureIsANetworkError)
{
    // A dead devnet endpoint gives a WalletError of kind rpc, with the transport message prefixed
    // by 'Network error: '.
    service = make({node.url("/mainnet"), node.url("/fallback"), deadUrl()});
    configureOn(sol::Network::devnet);
    try {
        service->fetchBalances();
        ADD_FAILURE();
    } catch (const WalletError& error) {
        EXPECT_EQ(error.kind(), WalletError::Kind::rpc);
        EXPECT_STREQ(error.what(), "Network error: Could not connect to the server.");
    }
    // Bad JSON and node errors the same way; the fallback is never asked on devnet.
    service = make(endpoints());
    configureOn(sol::Network::devnet);
    node.reply("/devnet", "getBalance", {200, "{not json"});
    EXPECT_EQ(messageOf([&] { service->fetchBalances(); }), "Network error: " + unreadable);
    node.error("/devnet", "getBalance", -32005, "Node is unhealthy");
    EXPECT_EQ(messageOf([&] { service->fetchBalances(); }), "Network error: Node is unhealthy");
    for (const auto& call : node.calls()) EXPECT_EQ(call.path, "/devnet");
}

TEST_F(SolanaServiceTest, MainnetFallsBackForTheSolBalanceOnly)
{
    // With the mainnet primary dead, only the SOL balance is asked of /fallback. The token balance
    // is not asked there and reads as 0, so the scripted 99 is never used.
    service = make({deadUrl(), node.url("/fallback"), node.url("/devnet")});
    configureOn(sol::Network::mainnet);
    node.result("/fallback", "getBalance", FakeSolanaRpc::withContext(42));
    node.result("/fallback", "getTokenAccountBalance", FakeSolanaRpc::withContext({{"amount", "99"}}));
    EXPECT_EQ(service->fetchBalances(), (SolanaService::SolanaBalances{42, 0}));
    EXPECT_EQ(node.methods(), (std::vector<std::string>{"/fallback getBalance"}));
    EXPECT_EQ(node.calls()[0].body, R"({"id":1,"jsonrpc":"2.0","method":"getBalance","params":[")" + address()
                                        + R"(",{"commitment":"confirmed"}]})");
}

// When both endpoints answer with errors, the fallback's own SolanaError comes through without the
// 'Network error: ' prefix. When both are dead, the HttpTransportError itself escapes.
TEST_F(SolanaServiceTest, MainnetReportsTheFallbacksOwnError)
{
    configureOn(sol::Network::mainnet);
    node.error("/mainnet", "getBalance", -32000, "primary broke");
    node.error("/fallback", "getBalance", -32000, "fallback broke");
    try {
        service->fetchBalances();
        ADD_FAILURE();
    } catch (const sol::SolanaError& error) {
        EXPECT_STREQ(error.what(), "fallback broke");
    }
    service = make({deadUrl(), deadUrl(), node.url("/devnet")});
    configureOn(sol::Network::mainnet);
    EXPECT_THROW(service->fetchBalances(), HttpTransportError);
}

TEST_F(SolanaServiceTest, TheFallbackDecisionFollowsTheNetworkAtTheMomentOfFailure)
{
    configureOn(sol::Network::devnet);
    // The devnet endpoint answers 503 after switching the service to mainnet, so the fallback is
    // used, because the network is read at the moment of failure. The token balance is still asked
    // on /devnet.
    node.on("/devnet", "getBalance", [&](const json&, const json&) {
        service->switchNetwork(sol::Network::mainnet);
        return FakeHttpServer::Reply{503, "busy", "text/plain"};
    });
    node.result("/fallback", "getBalance", FakeSolanaRpc::withContext(11));
    EXPECT_EQ(service->fetchBalances().lamports, 11u);
    EXPECT_EQ(node.methods(), (std::vector<std::string>{"/devnet getBalance", "/fallback getBalance",
                                                        "/devnet getTokenAccountBalance"}));
    // The token account is that of the network selected when it is computed.
    EXPECT_EQ(node.calls()[2].params[0], ownAta("mainnet"));
}

// A token balance that cannot be read counts as 0 while the SOL balance stays 7. The amount must
// be decimal text within 64 bits: an optional plus and leading zeros are accepted, while a JSON
// number, a minus, a fraction, letters or 2^64 give 0.
TEST_F(SolanaServiceTest, UnreadableTokenBalancesAreZero)
{
    configureOn(sol::Network::devnet);
    node.result("/devnet", "getBalance", FakeSolanaRpc::withContext(7));
    struct Row {
        const char* what;
        FakeHttpServer::Reply reply;
        std::uint64_t units;
    };
    auto amount = [](json value) {
        return FakeSolanaRpc::resultReply(1, FakeSolanaRpc::withContext({{"amount", value}}));
    };
    std::vector<Row> rows = {
        {"missing account",
         {200, R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"Invalid param: could not find account"}})"},
         0},
        {"bad json", {200, "]]"}, 0},
        {"http error", {500, "oops", "text/plain"}, 0},
        {"empty", amount(""), 0},
        {"plus only", amount("+"), 0},
        {"letters", amount("12a"), 0},
        {"negative", amount("-5"), 0},
        {"decimal", amount("1.5"), 0},
        {"over 64 bits", amount("18446744073709551616"), 0},
        {"number", amount(12), 0},
        {"plus", amount("+42"), 42},
        {"leading zeros", amount("007"), 7},
        {"largest", amount("18446744073709551615"), 18446744073709551615ull},
    };
    // Each row replaces the scripted answer for the token balance.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        node.reply("/devnet", "getTokenAccountBalance", row.reply);
        EXPECT_EQ(service->fetchBalances(), (SolanaService::SolanaBalances{7, row.units}));
    }
}

// MARK: Estimates

TEST_F(SolanaServiceTest, InvalidRecipientsAreRefused)
{
    for (bool usdc : {false, true}) {
        try {
            // A leading 0, which is outside base58, makes the recipient invalid for both kinds,
            // and it is refused before any request.
            service->estimateSend("0" + recipient().substr(1), 1, usdc);
            ADD_FAILURE();
        } catch (const WalletError& error) {
            EXPECT_EQ(error.kind(), WalletError::Kind::invalidAddress);
            EXPECT_STREQ(error.what(), WalletError::invalidAddress().what());
        }
    }
    EXPECT_EQ(node.calls().size(), 0u);
}

TEST_F(SolanaServiceTest, SolEstimateIsOneSignatureAndAsksNothing)
{
    // A SOL estimate is the fixed 5000 fee with no request, and it records the network selected at
    // the time of the estimate.
    auto prepared = service->estimateSend(recipient(), 1234, false);
    EXPECT_EQ(prepared, (SolanaService::PreparedSOLSend{recipient(), 1234, false, 5000, false, sol::Network::devnet}));
    service->switchNetwork(sol::Network::mainnet);
    EXPECT_EQ(service->estimateSend(recipient(), 1, false).network, sol::Network::mainnet);
    EXPECT_EQ(node.calls().size(), 0u);
}

TEST_F(SolanaServiceTest, UsdcEstimateToAnExistingTokenAccount)
{
    auto mint = sol::PublicKey::parse(sol::Network(sol::Network::devnet).usdcMint());
    auto wallet = sol::PublicKey::parse(recipient());
    // The lookup returns an account owned by the token program that holds the devnet mint and the
    // recipient wallet, so no account is created and the fee stays 5000.
    node.result(
        "/devnet", "getAccountInfo",
        FakeSolanaRpc::withContext(FakeSolanaRpc::accountValue(
            tokenProgram, FakeSolanaRpc::tokenAccountData(Bytes(mint.bytes().begin(), mint.bytes().end()),
                                                          Bytes(wallet.bytes().begin(), wallet.bytes().end()), 5))));
    auto prepared = service->estimateSend(recipient(), 2500000, true);
    EXPECT_EQ(prepared,
              (SolanaService::PreparedSOLSend{recipient(), 2500000, true, 5000, false, sol::Network::devnet}));
    auto calls = node.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The lookup is for the recipient's devnet token account, read as base64.
    EXPECT_EQ(calls[0].body, R"({"id":1,"jsonrpc":"2.0","method":"getAccountInfo","params":[")" + recipientAta()
                                 + R"(",{"commitment":"confirmed","encoding":"base64"}]})");
}

TEST_F(SolanaServiceTest, UsdcEstimateToAMissingOrUnreadableAccountPaysTheRent)
{
    struct Row {
        const char* what;
        FakeHttpServer::Reply account;
        std::optional<FakeHttpServer::Reply> rent; // none: the rent query fails
        std::uint64_t fee;
    };
    auto rentOf = [](json value) { return FakeSolanaRpc::resultReply(2, value); };
    auto accountOf = [](json value) { return FakeSolanaRpc::resultReply(1, FakeSolanaRpc::withContext(value)); };
    // Anything but a readable token account counts as needing creation, with fee = rent + 5000:
    // 2039280 gives 2044280 and 1000 gives 6000. A rent query that fails, is unreadable or is
    // negative falls back to 2039280, again giving 2044280.
    std::vector<Row> rows = {
        {"missing", accountOf(nullptr), rentOf(2039280), 2044280},
        {"missing, other rent", accountOf(nullptr), rentOf(1000), 6000},
        {"missing, rent fails", accountOf(nullptr), std::nullopt, 2044280},
        {"missing, rent unreadable", accountOf(nullptr), FakeHttpServer::Reply{200, "nope"}, 2044280},
        {"missing, rent negative", accountOf(nullptr), rentOf(-1), 2044280},
        {"lookup fails", {500, "down", "text/plain"}, rentOf(2039280), 2044280},
        {"lookup bad json", {200, "{"}, rentOf(2039280), 2044280},
        {"wrong owner", accountOf(FakeSolanaRpc::accountValue("11111111111111111111111111111111", {})), rentOf(2039280),
         2044280},
        {"short data", accountOf(FakeSolanaRpc::accountValue(tokenProgram, Bytes(100, 1))), rentOf(2039280), 2044280},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        node.clear();
        node.reply("/devnet", "getAccountInfo", row.account);
        if (row.rent)
            node.reply("/devnet", "getMinimumBalanceForRentExemption", *row.rent);
        else
            node.error("/devnet", "getMinimumBalanceForRentExemption", -32000, "rent broke");
        auto prepared = service->estimateSend(recipient(), 10, true);
        EXPECT_EQ(prepared,
                  (SolanaService::PreparedSOLSend{recipient(), 10, true, row.fee, true, sol::Network::devnet}));
        auto calls = node.calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(
            calls[1].body,
            R"({"id":2,"jsonrpc":"2.0","method":"getMinimumBalanceForRentExemption","params":[165,{"commitment":"confirmed"}]})");
    }
}

TEST_F(SolanaServiceTest, UsdcEstimateRefusesARentBeyond64Bits)
{
    node.result("/devnet", "getAccountInfo", FakeSolanaRpc::withContext(nullptr));
    node.result("/devnet", "getMinimumBalanceForRentExemption", 18446744073709551615ull);
    // A rent of 2^64-1 plus the 5000 fee would overflow and is refused; 18446744073709546615 +
    // 5000 is exactly 2^64-1 and is accepted.
    EXPECT_EQ(messageOf([&] { service->estimateSend(recipient(), 10, true); }),
              "The network asked for a token account rent that is out of range.");
    node.result("/devnet", "getMinimumBalanceForRentExemption", 18446744073709546615ull);
    EXPECT_EQ(service->estimateSend(recipient(), 10, true).estimatedFeeLamports, 18446744073709551615ull);
}

TEST_F(SolanaServiceTest, UsdcEstimateUsesTheSelectedNetworksMintAndEndpoint)
{
    service->switchNetwork(sol::Network::mainnet);
    node.result("/mainnet", "getAccountInfo", FakeSolanaRpc::withContext(nullptr));
    node.result("/mainnet", "getMinimumBalanceForRentExemption", 2039280);
    // Estimating to the own address is not refused at this stage. On mainnet its lookup goes to
    // /mainnet for the own mainnet token account.
    auto prepared = service->estimateSend(address(), 10, true);
    EXPECT_EQ(prepared.network, sol::Network::mainnet);
    auto calls = node.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].path, "/mainnet");
    EXPECT_EQ(calls[0].params[0], ownAta("mainnet"));
}
