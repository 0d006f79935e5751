#include "App/Screens/Bitcoin/BitcoinScreenController.h"
#include "App/Screens/Chains/ChainScreenFixture.h"
#include "App/Screens/Solana/SolanaScreenController.h"
#include "App/Screens/TON/TONScreenController.h"
#include "App/Screens/Tron/TronScreenController.h"
#include "App/Screens/XRPL/XRPLScreenController.h"
#include "App/Support/PriceAnswer.h"
#include "App/Support/TypedField.h"
#include "App/Support/WorkerHold.h"
#include "Models/SendOutcomeUnknown.h"
#include "fakes/Gate.h"
#include "fakes/TestnetAnswers.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <string_view>

namespace tarnwell::testing {
namespace {

class ChainScreenControllerTest : public ChainScreenTest {
protected:
    ChainScreenControllerTest() { makeState(); }
};

constexpr const char* tonRecipient = "UQA6ZTB4qESQBbgVjEyGANi1zQ1Vpg6plsP-yBa8RkreWSOn";
constexpr const char* tronRecipient = "TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC";
constexpr const char* xrplRecipient = "rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe";

// The TON, Tron and XRP Ledger test networks answering a send as their public services do;
// each send's last request passes `sends`, the estimates' `estimates`.
// The gates the servers' handlers wait on. A base before the fixture's, so they go only after
// its servers have stopped, with no handler left waiting on one.
struct ChainSendGates {
    Gate sends;
    Gate estimates;
};

class ChainSendTest : protected ChainSendGates, public ChainScreenTest {
protected:
    ChainSendTest()
    {
        makeState();
        state->service<ton::Network>()->configure(testPhrase);
        state->service<tron::Network>()->configure(testPhrase);
        state->service<xrpl::Network>()->configure(testPhrase);
        toncenter.on("GET", "getWalletInformation", [this](const FakeHttpServer::Request&) {
            estimates.pass();
            return json(FakeToncenter::walletInfo("3000000000", "active", 4));
        });
        toncenter.on("POST", "sendBoc", [this](const FakeHttpServer::Request&) {
            sends.pass();
            return json(FakeToncenter::accepted({{"hash", "tonref"}}));
        });
        tronGrid.on("getaccount", [this](const FakeHttpServer::Request&) {
            estimates.pass();
            return json({{"address", tronRecipient}, {"balance", 1}});
        });
        tronGrid.on("triggerconstantcontract",
                    [](const FakeHttpServer::Request&) { return json(FakeTronGrid::simulated()); });
        tronGrid.serveNileBlock();
        tronGrid.acceptBroadcasts([this] { sends.pass(); });
        rippled.answer("fee", [this](const nlohmann::json&) {
            estimates.pass();
            return json(xrplFeeAnswer());
        });
        rippled.reply("account_info", xrplAccountAnswer());
        rippled.answer("submit", [this](const nlohmann::json&) {
            sends.pass();
            return json({{"result", {{"engine_result", "tesSUCCESS"}}}});
        });
        rippled.otherwise([](const nlohmann::json&) { return json(FakeRippled::linesAnswer()); });
    }

    // The XRP Ledger's submit passes `sends`, then is refused for want of funds while `refuse`
    // holds and applied otherwise.
    void serveXrplSubmit(const std::atomic<bool>& refuse)
    {
        rippled.answer("submit", [this, &refuse](const nlohmann::json&) {
            sends.pass();
            if (refuse) return json(unfundedAnswer());
            return json({{"result", {{"engine_result", "tesSUCCESS"}}}});
        });
    }

    // The ledger's refusal of a payment it has not the XRP for.
    static nlohmann::json unfundedAnswer()
    {
        return {{"result",
                 {{"engine_result", "tecUNFUNDED_PAYMENT"},
                  {"engine_result_message", "Insufficient XRP balance to send."}}}};
    }

    // A screen that starts afresh: the overview, no message, no sent result.
    static void expectNothingToShow(const ChainScreenController& screen)
    {
        EXPECT_EQ(screen.mode(), ChainScreenController::Overview);
        EXPECT_FALSE(screen.flow()->errorMessage());
        EXPECT_FALSE(screen.flow()->sentResult());
    }

    // A held answer never outlives the test.
    ~ChainSendTest() override
    {
        sends.open();
        estimates.open();
    }

    struct Chain {
        const char* name;
        std::function<std::unique_ptr<ChainScreenController>()> make;
        const char* recipient;
        std::function<QCoro::Task<>(AppState&, bool mainnet)> switchTo;
        // The explorer's page of a send on the test network.
        std::function<std::string(AppState&, const std::string& identifier)> testLink;
    };
    static std::vector<Chain> chains()
    {
        return {
            {"TON", [] { return std::make_unique<TONScreenController>(); }, tonRecipient,
             [](AppState& app, bool mainnet) {
                 return app.chain<ton::Network>().switchTo(mainnet ? ton::Network::mainnet : ton::Network::testnet);
             },
             [](AppState& app, const std::string&) {
                 return app.chain<ton::Network>().address()
                          ? ton::Network(ton::Network::testnet)
                                .explorerAddressURL(*app.chain<ton::Network>().address())
                                .value_or("")
                          : std::string();
             }},
            {"Tron", [] { return std::make_unique<TronScreenController>(); }, tronRecipient,
             [](AppState& app, bool mainnet) {
                 return app.chain<tron::Network>().switchTo(mainnet ? tron::Network::mainnet : tron::Network::nile);
             },
             [](AppState&, const std::string& id) {
                 return tron::Network(tron::Network::nile).explorerTxURL(id).value_or("");
             }},
            {"XRPL", [] { return std::make_unique<XRPLScreenController>(); }, xrplRecipient,
             [](AppState& app, bool mainnet) {
                 return app.chain<xrpl::Network>().switchTo(mainnet ? xrpl::Network::mainnet : xrpl::Network::testnet);
             },
             [](AppState&, const std::string& id) {
                 return xrpl::Network(xrpl::Network::testnet).explorerTxURL(id).value_or("");
             }},
        };
    }

    // A screen of `c` (a chain: what makes its screen, its recipient) on its send form, its
    // coin (or token) to that recipient, 2 of it, estimated: prepared unless the estimate failed.
    template <class C>
    std::unique_ptr<ChainScreenController> estimatedSend(const C& c, bool token = false)
    {
        auto screen = c.make();
        screen->setAppState(state.get());
        screen->setMode(ChainScreenController::Send);
        screen->setSendToken(token);
        screen->flow()->setRecipient(QString::fromLatin1(c.recipient));
        screen->flow()->setAmountInput(QStringLiteral("2"));
        await(screen->estimateAsync());
        return screen;
    }
};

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
         [](AppState& app) { return app.chain<ton::Network>().switchTo(ton::Network::mainnet); }},
        {"Tron", [] { return std::make_unique<TronScreenController>(); }, "Tron Nile", "Tron",
         [](AppState& app) { return app.chain<tron::Network>().switchTo(tron::Network::mainnet); }},
        {"XRPL", [] { return std::make_unique<XRPLScreenController>(); }, "XRPL Testnet", "XRP Ledger",
         [](AppState& app) { return app.chain<xrpl::Network>().switchTo(xrpl::Network::mainnet); }},
        {"Solana", [] { return std::make_unique<SolanaScreenController>(); }, "Solana Devnet", "Solana",
         [](AppState& app) { return app.chain<sol::Network>().switchTo(sol::Network::mainnet); }},
        {"Bitcoin", [] { return std::make_unique<BitcoinScreenController>(); }, "Bitcoin Signet", nullptr, {}},
    };
    for (const auto& c : cases) {
        const auto screen = c.make();
        screen->setAppState(state.get());
        EXPECT_EQ(screen->networkName(), QString::fromUtf8(c.testName)) << c.chain;
        EXPECT_EQ(screen->property("networkName").toString(), QString::fromUtf8(c.testName)) << c.chain;
        EXPECT_TRUE(screen->testNetwork()) << c.chain;
        if (!c.mainName) continue;
        int renamed = 0;
        int badges = 0;
        QObject::connect(screen.get(), &ChainScreenController::changed, [&] { ++renamed; });
        QObject::connect(screen.get(), &ChainScreenController::changed, [&] { ++badges; });
        await(c.toMainnet(*state));
        EXPECT_EQ(screen->networkName(), QString::fromUtf8(c.mainName)) << c.chain;
        EXPECT_GE(renamed, 1) << c.chain;
        EXPECT_FALSE(screen->testNetwork()) << c.chain;
        EXPECT_GE(badges, 1) << c.chain;
    }
}

// Each screen's network picker names its chain's networks as the chain's service does, main
// network first, marks the current one, and a pick switches the chain to it: the choice moves
// only once the switch has published. Bitcoin's switch needs the vault password: a pick
// there changes nothing. An index outside the networks names none.
TEST_F(ChainScreenControllerTest, EachPickerNamesItsChainsNetworksAndAPickSwitchesToIt)
{
    struct Case {
        const char* chain;
        std::function<std::unique_ptr<ChainScreenController>()> make;
        QStringList names;
        std::function<std::string_view(const AppState&)> current;
    };
    const Case cases[] = {
        {"Bitcoin",
         [] { return std::make_unique<BitcoinScreenController>(); },
         {"Bitcoin", "Bitcoin Signet"},
         [](const AppState& app) { return app.chain<btc::Network>().network().rawValue(); }},
        {"Solana",
         [] { return std::make_unique<SolanaScreenController>(); },
         {"Solana", "Solana Devnet"},
         [](const AppState& app) { return app.chain<sol::Network>().network().rawValue(); }},
        {"TON",
         [] { return std::make_unique<TONScreenController>(); },
         {"TON", "TON Testnet"},
         [](const AppState& app) { return app.chain<ton::Network>().network().rawValue(); }},
        {"Tron",
         [] { return std::make_unique<TronScreenController>(); },
         {"Tron", "Tron Nile"},
         [](const AppState& app) { return app.chain<tron::Network>().network().rawValue(); }},
        {"XRPL",
         [] { return std::make_unique<XRPLScreenController>(); },
         {"XRP Ledger", "XRPL Testnet"},
         [](const AppState& app) { return app.chain<xrpl::Network>().network().rawValue(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        const auto screen = c.make();
        screen->setAppState(state.get());
        EXPECT_EQ(screen->property("networkNames").toStringList(), c.names);
        EXPECT_EQ(screen->property("chainName").toString(), c.names.front());
        EXPECT_EQ(screen->property("networkIndex").toInt(), 1);
        const std::string test(c.current(*state));
        for (const int outside : {-1, 2}) {
            await(screen->pickNetworkAsync(outside));
            EXPECT_EQ(c.current(*state), test);
        }
        auto workers = std::make_unique<WorkerHold>(); // the switch cannot end inside the call
        ASSERT_TRUE(workers->holding());
        auto picked = screen->pickNetworkAsync(0);
        EXPECT_EQ(screen->networkIndex(), 1);
        workers.reset();
        await(std::move(picked));
        if (std::string_view(c.chain) == "Bitcoin") {
            EXPECT_EQ(c.current(*state), "signet");
            EXPECT_EQ(screen->networkIndex(), 1);
            EXPECT_EQ(ChainStateFor<btc::Network>::networkAt(0)->rawValue(), "mainnet");
            continue;
        }
        EXPECT_EQ(c.current(*state), "mainnet");
        EXPECT_EQ(screen->networkIndex(), 0);
        await(screen->pickNetworkAsync(1));
        EXPECT_EQ(c.current(*state), test);
        EXPECT_EQ(screen->networkIndex(), 1);
    }
}

// A view hands its screen the state once the screen is made, after bindings may have read
// it: the hand-over is announced, and a screen that lets a state go no longer follows it.
TEST_F(ChainScreenControllerTest, AStateHandedOverLaterIsShownAndOneLetGoIsNotFollowed)
{
    struct Case {
        const char* chain;
        std::function<std::unique_ptr<ChainScreenController>()> make;
        const char* testName;
        std::function<QCoro::Task<>(AppState&)> toMainnet; // empty: the switch needs the vault password
    };
    const Case cases[] = {
        {"TON", [] { return std::make_unique<TONScreenController>(); }, "TON Testnet",
         [](AppState& app) { return app.chain<ton::Network>().switchTo(ton::Network::mainnet); }},
        {"Tron", [] { return std::make_unique<TronScreenController>(); }, "Tron Nile",
         [](AppState& app) { return app.chain<tron::Network>().switchTo(tron::Network::mainnet); }},
        {"XRPL", [] { return std::make_unique<XRPLScreenController>(); }, "XRPL Testnet",
         [](AppState& app) { return app.chain<xrpl::Network>().switchTo(xrpl::Network::mainnet); }},
        {"Solana", [] { return std::make_unique<SolanaScreenController>(); }, "Solana Devnet",
         [](AppState& app) { return app.chain<sol::Network>().switchTo(sol::Network::mainnet); }},
        {"Bitcoin", [] { return std::make_unique<BitcoinScreenController>(); }, "Bitcoin Signet", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        const auto screen = c.make();
        EXPECT_EQ(screen->networkName(), QString());
        int handed = 0;
        int renamed = 0;
        QObject::connect(screen.get(), &ChainScreenController::appStateChanged, [&] { ++handed; });
        QObject::connect(screen.get(), &ChainScreenController::changed, [&] { ++renamed; });
        ASSERT_TRUE(screen->setProperty("appState", QVariant::fromValue(state.get())));
        EXPECT_EQ(screen->appState(), state.get());
        EXPECT_EQ(handed, 1);
        EXPECT_EQ(renamed, 1);
        EXPECT_EQ(screen->networkName(), QString::fromUtf8(c.testName));

        screen->setAppState(nullptr);
        EXPECT_EQ(handed, 2);
        EXPECT_EQ(screen->networkName(), QString());
        if (!c.toMainnet) continue;
        renamed = 0;
        await(c.toMainnet(*state));
        EXPECT_EQ(renamed, 0);
    }
}

// A second press of "Sign & send" while the first signature runs is no second send.
TEST_F(ChainScreenControllerTest, ASecondSignWhileOneRunsSendsOnce)
{
    const std::string sendPath = toncenter.path("sendBoc");
    state->service<ton::Network>()->configure(testPhrase);
    toncenter.serveWallet("3000000000", "active", 4);
    toncenter.on("POST", "sendBoc", [](const FakeHttpServer::Request&) {
        return json(FakeToncenter::accepted({{"hash", "abc"}}));
    });
    TONScreenController screen;
    screen.setAppState(state.get());
    screen.flow()->setRecipient(QStringLiteral("UQA6ZTB4qESQBbgVjEyGANi1zQ1Vpg6plsP-yBa8RkreWSOn"));
    screen.flow()->setAmountInput(QStringLiteral("1"));
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.sendPrepared());
    int used = 0;
    QObject::connect(&screen, &ChainScreenController::passwordUsed, [&] { ++used; });

    TypedField password(QString::fromLatin1(screenPassword));
    screen.broadcast(&password);
    EXPECT_TRUE(screen.flow()->sending());
    EXPECT_TRUE(screen.busy());
    screen.broadcast(&password);
    ASSERT_TRUE(waitUntil([&] { return !screen.flow()->sending(); }));

    EXPECT_EQ(used, 1);
    EXPECT_EQ(screen.flow()->sentResultQml(), "abc");
    // No account was published to link to: the sent view shows no link.
    EXPECT_EQ(screen.flow()->explorerURL(), "");
    EXPECT_FALSE(screen.linkShown());
    int sends = 0;
    for (const auto& request : server.received()) sends += request.path == sendPath;
    EXPECT_EQ(sends, 1);
}

// Back while a send is signing, the network switched, Send again: the send still went where
// it was reviewed, and its sent view says so, badge and link; Escape waits for it.
TEST_F(ChainSendTest, TheSentViewNamesAndLinksTheNetworkTheSendWentTo)
{
    state->didUnlock(KeyManager::derive(testPhrase)); // publishes the accounts (TON links to its own)
    ASSERT_TRUE(waitUntil([&] {
        return state->chain<ton::Network>().address() && state->chain<tron::Network>().address()
            && state->chain<xrpl::Network>().address();
    }));
    for (const Chain& c : chains()) {
        SCOPED_TRACE(c.name);
        const auto screen = estimatedSend(c);
        ASSERT_TRUE(screen->sendPrepared()) << screen->flow()->errorMessageQml().toStdString();
        EXPECT_TRUE(screen->escapeCloses());

        sends.hold();
        const std::size_t before = sends.arrived();
        TypedField password(QString::fromLatin1(screenPassword));
        screen->broadcast(&password);
        ASSERT_TRUE(waitUntil([&] { return sends.arrived() > before; }));
        EXPECT_FALSE(screen->escapeCloses());
        screen->backFromConfirm();
        screen->backFromForm();
        await(c.switchTo(*state, true));
        EXPECT_FALSE(screen->testNetwork());
        screen->setMode(ChainScreenController::Send);
        sends.open();
        ASSERT_TRUE(waitUntil([&] { return !screen->flow()->sending(); }));
        EXPECT_TRUE(screen->escapeCloses());

        ASSERT_TRUE(screen->flow()->sentResult());
        EXPECT_TRUE(screen->testNetwork());
        const std::string link = c.testLink(*state, screen->flow()->sentResult()->toStdString());
        EXPECT_FALSE(link.empty());
        EXPECT_EQ(screen->flow()->explorerURL().toStdString(), link);
        EXPECT_TRUE(screen->linkShown());
        // Away from the sent view the badge is the chain's own again.
        screen->setMode(ChainScreenController::Overview);
        EXPECT_FALSE(screen->testNetwork());
        await(c.switchTo(*state, false));
    }
}

// Choosing the network that is already chosen, or the set-up after an unlock finding the
// stored one, changes no network: an estimate under way still lands.
TEST_F(ChainSendTest, PickingTheSelectedNetworkAgainKeepsTheEstimateUnderWay)
{
    int announced = 0;
    for (ChainState* chain : std::initializer_list<ChainState*>{
             &state->chain<ton::Network>(), &state->chain<tron::Network>(), &state->chain<xrpl::Network>(),
             &state->chain<sol::Network>(), &state->chain<btc::Network>()})
        QObject::connect(chain, &ChainState::networkChanged, [&] { ++announced; });
    for (const bool unlocking : {false, true})
        for (const Chain& c : chains()) {
            if (std::string(c.name) == "TON") continue; // its TON sends are priced without asking the network
            SCOPED_TRACE(std::string(unlocking ? "set-up after unlock " : "re-pick ") + c.name);
            const auto screen = c.make();
            screen->setAppState(state.get());
            screen->setSendToken(false);
            screen->flow()->setRecipient(QString::fromLatin1(c.recipient));
            screen->flow()->setAmountInput(QStringLiteral("2"));
            estimates.hold();
            const std::size_t before = estimates.arrived();
            screen->estimate();
            ASSERT_TRUE(waitUntil([&] { return estimates.arrived() > before; }));
            if (unlocking) {
                state->didUnlock(KeyManager::derive(testPhrase));
                ASSERT_TRUE(waitUntil([&] {
                    return state->chain<ton::Network>().address() && state->chain<tron::Network>().address()
                        && state->chain<xrpl::Network>().address();
                }));
            } else {
                // The switch has published once its refresh asks (held like the estimate) or it is over.
                auto repick = c.switchTo(*state, false);
                ASSERT_TRUE(waitUntil([&] { return estimates.arrived() > before + 1 || repick.isReady(); }));
            }
            estimates.open();
            ASSERT_TRUE(waitUntil([&] { return !screen->flow()->estimating(); }));
            EXPECT_TRUE(screen->sendPrepared()) << screen->flow()->errorMessageQml().toStdString();
            state->lock();
        }
    EXPECT_EQ(announced, 0);
}

// The one error text goes with the mode and the asset it was shown for, on every chain.
TEST_F(ChainSendTest, TheErrorGoesWhenTheModeOrTheAssetChanges)
{
    struct Screen {
        const char* name;
        std::function<std::unique_ptr<ChainScreenController>()> make;
        const char* recipient;
        bool token; // the asset whose estimate fails
    };
    const Screen screens[] = {
        // "USDT is not available on TON testnet."
        {"TON", [] { return std::make_unique<TONScreenController>(); }, tonRecipient, true},
        {"Tron", [] { return std::make_unique<TronScreenController>(); }, tronRecipient, false},
        {"XRPL", [] { return std::make_unique<XRPLScreenController>(); }, xrplRecipient, false},
        {"Solana", [] { return std::make_unique<SolanaScreenController>(); }, "not an address", true},
        {"Bitcoin", [] { return std::make_unique<BitcoinScreenController>(); },
         "tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7", false},
    };
    // Each chain's estimate fails: these services are down, Solana and Bitcoin are not set up.
    const auto down = [](const auto&) { return FakeHttpServer::Reply{500, "down"}; };
    toncenter.on("GET", "getWalletInformation", down);
    tronGrid.on("getaccount", down);
    for (const char* method : {"fee", "account_info", "submit"}) rippled.answer(method, down);
    rippled.otherwise(down);
    struct Change {
        const char* what;
        std::function<void(ChainScreenController&)> apply;
        bool bitcoin; // Bitcoin has no asset choice
    };
    const Change changes[] = {
        {"to the overview", [](ChainScreenController& s) { s.setMode(ChainScreenController::Overview); }, true},
        {"to receive", [](ChainScreenController& s) { s.setMode(ChainScreenController::Receive); }, true},
        {"to the other asset", [](ChainScreenController& s) { s.setSendToken(!s.sendToken()); }, false},
    };
    for (const Screen& c : screens)
        for (const Change& change : changes) {
            if (!change.bitcoin && std::string(c.name) == "Bitcoin") continue;
            SCOPED_TRACE(std::string(c.name) + " " + change.what);
            const auto screen = estimatedSend(c, c.token);
            ASSERT_TRUE(screen->flow()->errorMessage());
            change.apply(*screen);
            EXPECT_FALSE(screen->flow()->errorMessage());
            EXPECT_FALSE(screen->flow()->errorMessage().has_value());
        }
}

// A failure that ends after the mode changed spoke of what is no longer shown.
TEST_F(ChainSendTest, AFailureThatEndsInAnotherModeIsNotShownThere)
{
    tronGrid.on("getaccount", [this](const FakeHttpServer::Request&) {
        estimates.pass();
        return FakeHttpServer::Reply{500, "down"};
    });
    TronScreenController screen;
    screen.setAppState(state.get());
    screen.setMode(ChainScreenController::Send);
    screen.setSendToken(false);
    screen.flow()->setRecipient(QString::fromLatin1(tronRecipient));
    screen.flow()->setAmountInput(QStringLiteral("2"));
    estimates.hold();
    screen.estimate();
    ASSERT_TRUE(waitUntil([&] { return estimates.arrived() > 0; }));
    screen.backFromForm();
    estimates.open();
    ASSERT_TRUE(waitUntil([&] { return !screen.flow()->estimating(); }));
    EXPECT_FALSE(screen.flow()->errorMessage());
}

// A send that fails after the person moved on (Back twice, to receive, to the other asset)
// brings the send back with its failure: nothing else would tell them, and the form would
// invite the same payment again.
TEST_F(ChainSendTest, ASendThatFailsAfterTheScreenMovedOnIsShownInTheSend)
{
    struct Change {
        const char* what;
        std::function<void(ChainScreenController&)> apply;
    };
    const Change changes[] = {
        {"back twice",
         [](ChainScreenController& s) {
             s.backFromConfirm();
             s.backFromForm();
         }},
        {"to receive",
         [](ChainScreenController& s) {
             s.backFromConfirm();
             s.backFromForm();
             s.setMode(ChainScreenController::Receive);
         }},
        {"to the other asset",
         [](ChainScreenController& s) {
             s.backFromConfirm();
             s.setSendToken(!s.sendToken());
         }},
    };
    for (const Chain& c : chains())
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(c.name) + " " + change.what);
            const auto screen = estimatedSend(c);
            ASSERT_TRUE(screen->sendPrepared()) << screen->flow()->errorMessageQml().toStdString();
            // The vault refuses the password off the interface thread; the screen moves on before it returns.
            WorkerHold workers;
            ASSERT_TRUE(workers.holding());
            TypedField password(QStringLiteral("not the password"));
            screen->broadcast(&password);
            change.apply(*screen);
            EXPECT_FALSE(screen->flow()->errorMessage());
            workers.release();
            ASSERT_TRUE(waitUntil([&] { return !screen->flow()->sending(); }));
            EXPECT_EQ(screen->mode(), ChainScreenController::Send);
            EXPECT_EQ(screen->flow()->errorMessageQml(), "Incorrect password.");
            EXPECT_TRUE(screen->reviewEnabled());
        }
}

// Which pieces show an estimate under way as busy is the chain's: the Tron form, the XRP
// Ledger's form and confirmation; a send under way shows in both everywhere.
TEST_F(ChainSendTest, EachChainSaysWhichPiecesShowItsWorkAsBusy)
{
    struct Case {
        const char* chain;
        bool confirmShowsEstimate;
    };
    for (const Case& shown : {Case{"Tron", false}, Case{"XRPL", true}})
        for (const Chain& c : chains()) {
            if (std::string_view(c.name) != shown.chain) continue;
            SCOPED_TRACE(c.name);
            const auto screen = c.make();
            screen->setAppState(state.get());
            screen->setMode(ChainScreenController::Send);
            screen->setSendToken(false);
            screen->flow()->setRecipient(QString::fromLatin1(c.recipient));
            screen->flow()->setAmountInput(QStringLiteral("2"));
            int changes = 0;
            QObject::connect(screen.get(), &ChainScreenController::changed, [&] { ++changes; });
            EXPECT_FALSE(screen->formBusy());
            estimates.hold();
            const std::size_t before = estimates.arrived();
            screen->estimate();
            ASSERT_TRUE(waitUntil([&] { return estimates.arrived() > before; }));
            EXPECT_TRUE(screen->formBusy());
            EXPECT_EQ(screen->confirmBusy(), shown.confirmShowsEstimate);
            EXPECT_EQ(screen->property("formBusy").toBool(), true);
            EXPECT_GE(changes, 1);
            estimates.open();
            ASSERT_TRUE(waitUntil([&] { return !screen->flow()->estimating(); }));
            EXPECT_FALSE(screen->formBusy());
            EXPECT_FALSE(screen->confirmBusy());
        }
    for (const Chain& c : chains()) {
        SCOPED_TRACE(c.name);
        const auto screen = estimatedSend(c);
        ASSERT_TRUE(screen->sendPrepared());
        sends.hold();
        const std::size_t before = sends.arrived();
        TypedField password(QString::fromLatin1(screenPassword));
        screen->broadcast(&password);
        ASSERT_TRUE(waitUntil([&] { return sends.arrived() > before; }));
        EXPECT_TRUE(screen->formBusy());
        EXPECT_TRUE(screen->confirmBusy());
        EXPECT_EQ(screen->property("confirmBusy").toBool(), true);
        sends.open();
        ASSERT_TRUE(waitUntil([&] { return !screen->flow()->sending(); }));
        EXPECT_FALSE(screen->formBusy());
        EXPECT_FALSE(screen->confirmBusy());
    }
}

// While a send is under way after Back twice the form holds the same recipient and amount:
// "Review" waits for the send's outcome, and Escape cannot close the sheet. Its refusal by
// the ledger then reaches the send.
TEST_F(ChainSendTest, WhileASendIsUnderWayTheSameSendCannotStartAgain)
{
    rippled.answer("submit", [this](const nlohmann::json&) {
        sends.pass();
        return json(unfundedAnswer());
    });
    XRPLScreenController screen;
    screen.setAppState(state.get());
    screen.setMode(ChainScreenController::Send);
    screen.flow()->setRecipient(QString::fromLatin1(xrplRecipient));
    screen.flow()->setAmountInput(QStringLiteral("2"));
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.sendPrepared());
    int reviewChanges = 0;
    QObject::connect(&screen, &ChainScreenController::changed, [&] { ++reviewChanges; });

    sends.hold();
    TypedField password(QString::fromLatin1(screenPassword));
    screen.broadcast(&password);
    ASSERT_TRUE(sends.waitForArrivals(1));
    screen.backFromConfirm();
    screen.backFromForm();
    screen.setMode(ChainScreenController::Send);
    EXPECT_TRUE(screen.formValid());
    EXPECT_FALSE(screen.reviewEnabled());
    EXPECT_EQ(screen.reviewWaitLine(), "Review waits for the transaction under way to end.");
    EXPECT_GT(reviewChanges, 0);
    EXPECT_FALSE(screen.escapeCloses());
    screen.estimate(); // a press that got through all the same
    EXPECT_FALSE(screen.flow()->estimating());
    EXPECT_FALSE(screen.sendPrepared());
    screen.backFromForm();
    EXPECT_FALSE(screen.escapeCloses());

    sends.open();
    ASSERT_TRUE(waitUntil([&] { return !screen.flow()->sending(); }));
    EXPECT_EQ(screen.mode(), ChainScreenController::Send);
    EXPECT_EQ(screen.flow()->errorMessageQml(), "Network error: Insufficient XRP balance to send.");
    EXPECT_TRUE(screen.reviewEnabled());
    EXPECT_TRUE(screen.reviewWaitLine().isEmpty());
    EXPECT_TRUE(screen.escapeCloses());
    EXPECT_FALSE(screen.flow()->sentResult());
}

// A send that goes through after Back twice shows its sent view: the person sees it went.
TEST_F(ChainSendTest, ASendThatGoesThroughAfterBackTwiceShowsItsSentView)
{
    for (const Chain& c : chains()) {
        SCOPED_TRACE(c.name);
        const auto screen = estimatedSend(c);
        ASSERT_TRUE(screen->sendPrepared());
        sends.hold();
        const std::size_t before = sends.arrived();
        TypedField password(QString::fromLatin1(screenPassword));
        screen->broadcast(&password);
        ASSERT_TRUE(sends.waitForArrivals(before + 1));
        screen->backFromConfirm();
        screen->backFromForm();
        sends.open();
        ASSERT_TRUE(waitUntil([&] { return !screen->flow()->sending(); }));
        EXPECT_EQ(screen->mode(), ChainScreenController::Send);
        EXPECT_TRUE(screen->flow()->sentResult());
        EXPECT_FALSE(screen->flow()->errorMessage());
    }
}

// The trust line's failure after the screen moved on, or after its panel was folded, opens
// its panel again, with the error.
TEST_F(ChainSendTest, ATrustLineThatFailsAfterTheScreenMovedOnIsShownInItsPanel)
{
    struct Change {
        const char* what;
        std::function<void(XRPLScreenController&)> apply;
    };
    const Change changes[] = {
        {"folded and to receive",
         [](XRPLScreenController& s) {
             s.setShowTrustline(false);
             s.setMode(ChainScreenController::Receive);
         }},
        {"folded", [](XRPLScreenController& s) { s.setShowTrustline(false); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        XRPLScreenController screen;
        screen.setAppState(state.get());
        screen.setShowTrustline(true);
        // The vault's refusal cannot end before the screen has moved on.
        WorkerHold workers;
        ASSERT_TRUE(workers.holding());
        TypedField password(QStringLiteral("not the password"));
        screen.createTrustline(&password);
        EXPECT_FALSE(screen.escapeCloses());
        change.apply(screen);
        workers.release();
        ASSERT_TRUE(waitUntil([&] { return !screen.flow()->sending(); }));
        EXPECT_EQ(screen.mode(), ChainScreenController::Overview);
        EXPECT_TRUE(screen.showTrustline());
        EXPECT_EQ(screen.flow()->errorMessageQml(), "Incorrect password.");
        EXPECT_TRUE(screen.escapeCloses());
    }
}

// A send whose answer was lost and which a look-up by its identifier did not find may still
// go through: the screen shows it with its identifier and link in place of the confirmation,
// and nothing of it can be signed again; "Done" leads to a fresh form.
TEST_F(ChainSendTest, ASendThatMayStillGoThroughCannotBeSignedAgain)
{
    tronGrid.on("broadcasttransaction", [this](const FakeHttpServer::Request&) {
        sends.pass();
        return FakeHttpServer::Reply{.dropWithoutAnswer = true};
    });
    tronGrid.on("gettransactionbyid", [](const FakeHttpServer::Request&) { return json(nlohmann::json::object()); });
    tronGrid.on("gettransactionfrompending",
                [](const FakeHttpServer::Request&) { return json(nlohmann::json::object()); });
    std::string lookedUp;
    std::mutex mutex;
    rippled.answer("submit", [this](const nlohmann::json&) {
        sends.pass();
        return FakeHttpServer::Reply{.dropWithoutAnswer = true};
    });
    rippled.answer("tx", [&](const nlohmann::json& params) {
        std::lock_guard lock(mutex);
        lookedUp = params.value("transaction", "");
        return json({{"result", {{"error", "txnNotFound"}, {"status", "error"}}}});
    });
    for (const Chain& c : chains()) {
        if (std::string_view(c.name) == "TON") continue;
        SCOPED_TRACE(c.name);
        const auto screen = estimatedSend(c);
        ASSERT_TRUE(screen->sendPrepared()) << screen->flow()->errorMessageQml().toStdString();
        screen->flow()->setPasswordTyped(true);
        int passwordUses = 0;
        QObject::connect(screen.get(), &ChainScreenController::passwordUsed, [&] { ++passwordUses; });
        const std::size_t before = sends.arrived();
        await(screen->broadcastAsync(SecureString(screenPassword)));
        ASSERT_EQ(sends.arrived(), before + 1);

        EXPECT_EQ(screen->mode(), ChainScreenController::Send);
        EXPECT_EQ(screen->flow()->sendPiece(), SendFlow::Unknown);
        const std::string id = screen->flow()->unknownIdentifier().toStdString();
        ASSERT_FALSE(id.empty());
        if (std::string_view(c.name) == "XRPL") {
            std::lock_guard lock(mutex);
            EXPECT_EQ(id, lookedUp);
        }
        // Lost, and the look-up answered that the network does not know it.
        EXPECT_EQ(screen->flow()->unknownOutcome().toStdString(),
                  SendOutcomeUnknown("transaction " + id, id, SendOutcomeUnknown::Reason::notKnownYet).what());
        EXPECT_EQ(screen->flow()->explorerURL().toStdString(), c.testLink(*state, id));
        EXPECT_FALSE(screen->flow()->errorMessage());
        EXPECT_FALSE(screen->flow()->sentResult());
        EXPECT_EQ(passwordUses, 1);
        EXPECT_FALSE(screen->sendPrepared());
        EXPECT_FALSE(screen->signAllowed());

        // A press that got through all the same signs nothing.
        await(screen->broadcastAsync(SecureString(screenPassword)));
        EXPECT_EQ(sends.arrived(), before + 1);
        EXPECT_EQ(screen->flow()->sendPiece(), SendFlow::Unknown);

        screen->sentDone();
        EXPECT_EQ(screen->mode(), ChainScreenController::Overview);
        EXPECT_TRUE(screen->flow()->unknownOutcome().isEmpty());
        EXPECT_TRUE(screen->flow()->explorerURL().isEmpty());
        EXPECT_TRUE(screen->flow()->recipient().isEmpty());
        EXPECT_TRUE(screen->flow()->amountInput().isEmpty());
        EXPECT_EQ(screen->flow()->sendPiece(), SendFlow::Form);
    }
}

// A send still running when its sheet was closed: the chain's next screen knows it runs
// ("Review" waits, and says why), and shows how it ended, once, whether it ended before that
// screen was opened or while it is open.
TEST_F(ChainSendTest, ASendThatEndsAfterItsSheetClosedIsShownOnTheNextOne)
{
    std::atomic<bool> refuse = true;
    serveXrplSubmit(refuse);
    const Chain xrpl = chains()[2];
    struct Case {
        const char* what;
        bool refused;
        bool endsWhileOpen;
    };
    const Case cases[] = {
        {"refused while the next is open", true, true},
        {"refused before the next is opened", true, false},
        {"sent while the next is open", false, true},
        {"sent before the next is opened", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        refuse = k.refused;
        sends.hold();
        const std::size_t before = sends.arrived();
        {
            auto closed = estimatedSend(xrpl);
            ASSERT_TRUE(closed->sendPrepared());
            TypedField password(QString::fromLatin1(screenPassword));
            closed->broadcast(&password);
            ASSERT_TRUE(sends.waitForArrivals(before + 1));
        } // the sheet closes: its screen goes
        std::unique_ptr<ChainScreenController> next;
        if (k.endsWhileOpen) {
            next = xrpl.make();
            next->setAppState(state.get());
            EXPECT_TRUE(next->flow()->sending());
            EXPECT_FALSE(next->reviewWaitLine().isEmpty());
            next->setMode(ChainScreenController::Send);
            next->flow()->setRecipient(QString::fromLatin1(xrpl.recipient));
            next->flow()->setAmountInput(QStringLiteral("2"));
            EXPECT_TRUE(next->formValid());
            EXPECT_FALSE(next->reviewEnabled());
            next->setMode(ChainScreenController::Overview);
            sends.open();
            ASSERT_TRUE(waitUntil([&] { return !next->flow()->sending(); }));
        } else {
            sends.open();
            ASSERT_TRUE(waitUntil([&] { return !state->chainSendRunning(state->chain<xrpl::Network>()); }));
            next = xrpl.make();
            next->setAppState(state.get());
        }
        EXPECT_EQ(next->mode(), ChainScreenController::Send);
        EXPECT_TRUE(next->reviewWaitLine().isEmpty());
        if (k.refused) {
            EXPECT_EQ(next->flow()->errorMessageQml(), "Network error: Insufficient XRP balance to send.");
            EXPECT_FALSE(next->flow()->sentResult());
        } else {
            EXPECT_EQ(next->flow()->sendPiece(), SendFlow::Sent);
            ASSERT_TRUE(next->flow()->sentResult());
            EXPECT_EQ(next->flow()->explorerURL().toStdString(),
                      xrpl.testLink(*state, next->flow()->sentResult()->toStdString()));
        }
        // Shown once: the screen after that starts afresh.
        auto after = xrpl.make();
        after->setAppState(state.get());
        expectNothingToShow(*after);
    }
}

// A send that ends after its wallet was deleted leaves nothing for the next wallet's screen.
TEST_F(ChainSendTest, ASendThatEndsAfterItsWalletWasDeletedIsShownNowhere)
{
    const std::atomic<bool> refuse = true;
    serveXrplSubmit(refuse);
    const Chain xrpl = chains()[2];
    sends.hold();
    {
        auto closed = estimatedSend(xrpl);
        ASSERT_TRUE(closed->sendPrepared());
        TypedField password(QString::fromLatin1(screenPassword));
        closed->broadcast(&password);
        ASSERT_TRUE(sends.waitForArrivals(1));
    }
    state->walletDeleted();
    sends.open();
    ASSERT_TRUE(waitUntil([&] { return !state->chainSendRunning(state->chain<xrpl::Network>()); }));
    auto next = xrpl.make();
    next->setAppState(state.get());
    expectNothingToShow(*next);
}

// Each form offers its chain's token and coin in the chain's order, the one it opens with
// chosen; the amount's unit is the chosen asset's name.
TEST_F(ChainScreenControllerTest, EachFormOffersItsChainsAssetsWithTheirUnits)
{
    struct Case {
        const char* chain;
        std::function<std::unique_ptr<ChainScreenController>()> make;
        QStringList assets;
        const char* token;
        bool pickerShown; // on the test network
    };
    const Case cases[] = {
        {"TON", [] { return std::make_unique<TONScreenController>(); }, {"TON", "USDT"}, "USDT", false},
        {"Tron", [] { return std::make_unique<TronScreenController>(); }, {"USDT", "TRX"}, "USDT", true},
        {"XRPL", [] { return std::make_unique<XRPLScreenController>(); }, {"XRP", "RLUSD"}, "RLUSD", true},
        {"Solana", [] { return std::make_unique<SolanaScreenController>(); }, {"USDC", "SOL"}, "USDC", true},
        {"Bitcoin", [] { return std::make_unique<BitcoinScreenController>(); }, {}, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        const auto screen = c.make();
        screen->setAppState(state.get());
        EXPECT_EQ(screen->assets(), c.assets);
        // The form opens with the first asset of the choice.
        EXPECT_EQ(screen->assetIndex(), c.assets.isEmpty() ? -1 : 0);
        EXPECT_EQ(screen->assetPickerShown(), c.pickerShown);
        if (c.assets.isEmpty()) {
            EXPECT_EQ(screen->unit(), "BTC");
            screen->setAssetIndex(0); // no choice to make
            EXPECT_FALSE(screen->sendToken());
            continue;
        }
        for (const int index : {1, 0, 1}) {
            screen->setAssetIndex(index);
            EXPECT_EQ(screen->assetIndex(), index);
            EXPECT_EQ(screen->unit(), c.assets[index]);
            EXPECT_EQ(screen->sendToken(), c.assets[index] == QLatin1String(c.token));
        }
        for (const int outside : {-1, 2}) {
            screen->setAssetIndex(outside);
            EXPECT_EQ(screen->assetIndex(), 1);
        }
    }
}

// Every form checks the recipient as typed: a blank or a line break around an address marks
// it invalid and keeps "Review" disabled, although the estimate would trim it.
TEST_F(ChainScreenControllerTest, EachFormChecksTheRecipientAsTyped)
{
    struct Chain {
        const char* name;
        std::function<std::unique_ptr<ChainScreenController>()> make;
        QString recipient; // valid on the chain's test network
    };
    const Chain chains[] = {
        {"Bitcoin", [] { return std::make_unique<BitcoinScreenController>(); },
         QStringLiteral("tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7")},
        {"Solana", [] { return std::make_unique<SolanaScreenController>(); },
         QStringLiteral("Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB")},
        {"TON", [] { return std::make_unique<TONScreenController>(); }, QString::fromLatin1(tonRecipient)},
        {"Tron", [] { return std::make_unique<TronScreenController>(); }, QString::fromLatin1(tronRecipient)},
        {"XRPL", [] { return std::make_unique<XRPLScreenController>(); }, QString::fromLatin1(xrplRecipient)},
    };
    struct Typed {
        const char* what;
        std::function<QString(const QString&)> of;
        bool valid;
    };
    const Typed typings[] = {
        {"as it is", [](const QString& a) { return a; }, true},
        {"with a blank at its end", [](const QString& a) { return a + QStringLiteral(" "); }, false},
        {"with a blank before it", [](const QString& a) { return QStringLiteral(" ") + a; }, false},
        {"with a line break at its end", [](const QString& a) { return a + QStringLiteral("\n"); }, false},
        {"with a tab before it", [](const QString& a) { return QStringLiteral("\t") + a; }, false},
        {"as blanks only", [](const QString&) { return QStringLiteral("  "); }, false},
    };
    for (const Chain& chain : chains)
        for (const Typed& typed : typings) {
            SCOPED_TRACE(std::string(chain.name) + ", the address " + typed.what);
            const auto screen = chain.make();
            screen->setAppState(state.get());
            screen->setMode(ChainScreenController::Send);
            screen->flow()->setRecipient(typed.of(chain.recipient));
            screen->flow()->setAmountInput(QStringLiteral("1"));
            EXPECT_EQ(screen->recipientInvalid(), !typed.valid);
            EXPECT_EQ(screen->formValid(), typed.valid);
            EXPECT_EQ(screen->reviewEnabled(), typed.valid);
        }
}

// "Sign & send" needs a prepared send and a typed password.
TEST_F(ChainSendTest, SignNeedsAPreparedSendAndATypedPassword)
{
    TONScreenController screen;
    screen.setAppState(state.get());
    int changes = 0;
    QObject::connect(&screen, &ChainScreenController::changed, [&] { ++changes; });
    struct Case {
        bool prepared;
        bool typed;
        bool allowed;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.prepared) + std::to_string(c.typed));
        screen.flow()->setPasswordTyped(c.typed);
        if (c.prepared && !screen.sendPrepared()) {
            screen.flow()->setRecipient(QString::fromLatin1(tonRecipient));
            screen.flow()->setAmountInput(QStringLiteral("1"));
            await(screen.estimateAsync());
        }
        if (!c.prepared) screen.backFromConfirm();
        ASSERT_EQ(screen.sendPrepared(), c.prepared);
        EXPECT_EQ(screen.flow()->passwordTyped(), c.typed);
        EXPECT_EQ(screen.signAllowed(), c.allowed);
    }
    EXPECT_GE(changes, 3);
}

// Send mode shows the form until a send is prepared, its confirmation while one is, and the
// sent view once it went through, until "Done".
TEST_F(ChainSendTest, SendModeShowsTheFormTheConfirmationOrTheSentView)
{
    TONScreenController screen;
    screen.setAppState(state.get());
    int changes = 0;
    QObject::connect(screen.flow(), &SendFlow::sendPieceChanged, [&] { ++changes; });
    screen.setMode(ChainScreenController::Send);
    EXPECT_EQ(screen.flow()->sendPiece(), SendFlow::Form);
    screen.flow()->setRecipient(QString::fromLatin1(tonRecipient));
    screen.flow()->setAmountInput(QStringLiteral("1"));
    await(screen.estimateAsync());
    EXPECT_EQ(screen.flow()->sendPiece(), SendFlow::Confirm);
    EXPECT_EQ(changes, 1);
    screen.backFromConfirm();
    EXPECT_EQ(screen.flow()->sendPiece(), SendFlow::Form);
    await(screen.estimateAsync());
    await(screen.broadcastAsync(SecureString(screenPassword)));
    EXPECT_EQ(screen.flow()->sendPiece(), SendFlow::Sent);
    EXPECT_EQ(screen.flow()->property("sendPiece").toInt(), SendFlow::Sent);
    screen.sentDone();
    EXPECT_EQ(screen.flow()->sendPiece(), SendFlow::Form);
    EXPECT_GE(changes, 5);
}

// Each balance's value line is the amount at its coin's price; none for nothing held or with
// prices off.
TEST_F(ChainSendTest, ValueLinesAreTheBalancesAtTheirPrices)
{
    server.on("GET", std::string("/price") + pricePath, [](const FakeHttpServer::Request&) { return everyCoinAt(2); });
    state->didUnlock(KeyManager::derive(testPhrase));
    ASSERT_TRUE(waitUntil([&] {
        return state->chain<ton::Network>().address() && state->chain<tron::Network>().address()
            && state->chain<xrpl::Network>().address();
    }));
    const std::string usdt(tron::Network(tron::Network::nile).usdtContract());
    tronGrid.onAccount(*state->chain<tron::Network>().address(), [usdt](const FakeHttpServer::Request&) {
        return json({{"data", {{{"balance", 5'000'000}, {"trc20", {{{usdt, "2500000"}}}}}}}});
    });
    await(state->refreshPricesAsync());
    await(state->chain<ton::Network>().refresh());
    await(state->chain<tron::Network>().refresh());
    await(state->chain<xrpl::Network>().refresh());
    TONScreenController ton;
    TronScreenController tron;
    XRPLScreenController xrpl;
    for (ChainScreenController* screen : std::initializer_list<ChainScreenController*>{&ton, &tron, &xrpl})
        screen->setAppState(state.get());
    struct Line {
        const char* name;
        std::function<QString()> text;
        QString expected;
    };
    const Line lines[] = {
        {"TON", [&] { return ton.assetRows()[1].fiat; }, usdLine(3'000'000'000, 9, "2")},
        {"USDT on TON", [&] { return ton.assetRows()[0].fiat; }, ""}, // none on the test network
        {"TRX", [&] { return tron.assetRows()[1].fiat; }, usdLine(5'000'000, 6, "2")},
        {"USDT on Tron", [&] { return tron.assetRows()[0].fiat; }, usdLine(2'500'000, 6, "2")},
        {"XRP", [&] { return xrpl.assetRows()[0].fiat; }, usdLine(20'000'000, 6, "2")},
    };
    for (const Line& line : lines) EXPECT_EQ(line.text(), line.expected) << line.name;
    state->setPricesEnabled(false);
    for (const Line& line : lines) EXPECT_EQ(line.text(), "") << line.name;
}

} // namespace
} // namespace tarnwell::testing
