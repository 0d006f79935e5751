#include "App/Screens/Bitcoin/BitcoinScreenController.h"
#include "App/Screens/Chains/ChainServerFixture.h"
#include "App/Screens/Solana/SolanaScreenController.h"
#include "App/Screens/TON/TONScreenController.h"
#include "App/Screens/Tron/TronScreenController.h"
#include "App/Screens/XRPL/XRPLScreenController.h"

namespace tarnwell::testing {
namespace {

class ChainScreenControllerTest : public ChainScreenTest {};

// The views take the network's name from the screen and never spell it themselves.
TEST_F(ChainScreenControllerTest, EachScreenNamesItsChainsCurrentNetwork)
{
    struct Case {
        const char* chain;
        std::function<std::unique_ptr<ChainScreenController>()> make;
        const char* testName;
        const char* mainName; // nullptr: the switch needs the vault password and a synced wallet
        std::function<QCoro::Task<>(AppState&)> toMainnet;
    };
    const Case cases[] = {
        {"TON", [] { return std::make_unique<TONScreenController>(); }, "TON Testnet", "TON",
         [](AppState& app) { return app.switchTONNetworkAsync(TONService::TONNetwork::mainnet); }},
        {"Tron", [] { return std::make_unique<TronScreenController>(); }, "Tron Nile", "Tron",
         [](AppState& app) { return app.switchTronNetworkAsync(TronService::TronNetwork::mainnet); }},
        {"XRPL", [] { return std::make_unique<XRPLScreenController>(); }, "XRPL Testnet", "XRP Ledger",
         [](AppState& app) { return app.switchXRPLNetworkAsync(XRPLService::XRPLNetwork::mainnet); }},
        {"Solana", [] { return std::make_unique<SolanaScreenController>(); }, "Solana Devnet", "Solana",
         [](AppState& app) { return app.switchSolanaNetworkAsync(SolanaService::SOLNetwork::mainnet); }},
        {"Bitcoin", [] { return std::make_unique<BitcoinScreenController>(); }, "Bitcoin Signet", nullptr, {}},
    };
    for (const auto& c : cases) {
        const auto screen = c.make();
        EXPECT_EQ(screen->networkName(), QString::fromUtf8(c.testName)) << c.chain;
        EXPECT_EQ(screen->property("networkName").toString(), QString::fromUtf8(c.testName)) << c.chain;
        if (!c.mainName)
            continue;
        int renamed = 0;
        QObject::connect(screen.get(), &ChainScreenController::networkNameChanged, [&] { ++renamed; });
        await(c.toMainnet(*state));
        EXPECT_EQ(screen->networkName(), QString::fromUtf8(c.mainName)) << c.chain;
        EXPECT_GE(renamed, 1) << c.chain;
    }
}

// A second press of "Sign & send" while the first signature runs is no second send.
TEST_F(ChainScreenControllerTest, ASecondSignWhileOneRunsSendsOnce)
{
    const std::string sendPath = "/ton/test/api/v2/sendBoc";
    state->tonService()->configure(screenPhrase);
    server.on("GET", "/ton/test/api/v2/getWalletInformation", [](const FakeHttpServer::Request&) {
        return json({{"ok", true},
                     {"result", {{"wallet", true}, {"balance", "3000000000"}, {"account_state", "active"}, {"seqno", 4}}}});
    });
    server.on("POST", sendPath,
              [](const FakeHttpServer::Request&) { return json({{"ok", true}, {"result", {{"hash", "abc"}}}}); });
    TONScreenController screen;
    screen.setRecipient(QStringLiteral("UQA6ZTB4qESQBbgVjEyGANi1zQ1Vpg6plsP-yBa8RkreWSOn"));
    screen.setAmountInput(QStringLiteral("1"));
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.hasPrepared());
    int used = 0;
    QObject::connect(&screen, &ChainScreenController::passwordUsed, [&] { ++used; });

    screen.broadcast(QString::fromLatin1(screenPassword));
    EXPECT_TRUE(screen.sending());
    EXPECT_TRUE(screen.busy());
    screen.broadcast(QString::fromLatin1(screenPassword));
    ASSERT_TRUE(waitUntil([&] { return !screen.sending(); }));

    EXPECT_EQ(used, 1);
    EXPECT_EQ(screen.sentResultQml().toString(), "abc");
    int sends = 0;
    for (const auto& request : server.received())
        sends += request.path == sendPath;
    EXPECT_EQ(sends, 1);
}

} // namespace
} // namespace tarnwell::testing
