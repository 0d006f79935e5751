#include "App/Screens/Bitcoin/BitcoinScreenController.h"
#include "App/Screens/Chains/ChainScreenFixture.h"
#include "App/Support/PriceAnswer.h"
#include "App/Support/TypedField.h"
#include "App/Support/WorkerHold.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeEsplora.h"
#include "fakes/Gate.h"

using namespace tarnwell;
using namespace tarnwell::testing;

namespace {

constexpr const char* signetRecipient = "tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7";
constexpr const char* mainnetRecipient = "bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3";

class BitcoinScreen : public ChainScreenTest {
protected:
    BitcoinScreen()
    {
        esplora.setFeeBody(R"({"fastestFee":21,"halfHourFee":15,"hourFee":9,"economyFee":4})");
        service = std::make_shared<BitcoinService>(folder.path(), defaultHttpClient(), prefs, clock, esplora.origin(),
                                                   "http://127.0.0.1:1");
        service->configure(testPhrase);
        AppServices services;
        services.service<btc::Network>() = makeBitcoinBackend(service);
        makeState(std::move(services));
    }

    // Funds the wallet's first receive address and syncs.
    void fund(std::uint64_t sats)
    {
        esplora.fund(service->receiveAddress(), sats, 100);
        service->sync();
    }

    // The controller on this state, with `amount` BTC to the signet recipient estimated.
    void estimate(BitcoinScreenController& c, const QString& amount)
    {
        c.setAppState(state.get());
        c.flow()->setRecipient(signetRecipient);
        c.flow()->setAmountInput(amount);
        await(c.estimateAsync());
    }

    FakeEsplora esplora{btc::Network::signet};
    std::shared_ptr<BitcoinService> service;
};

} // namespace

TEST_F(BitcoinScreen, FeeRatesArriveAndTheHalfHourRateIsChosen)
{
    BitcoinScreenController c;
    c.setAppState(state.get());
    EXPECT_TRUE(c.feeOptions().isEmpty());
    EXPECT_EQ(c.selectedFeeText(), "");
    await(c.loadFeesAsync());
    const QVariantList rows = c.feeOptions();
    ASSERT_EQ(rows.size(), 4);
    const int rates[] = {21, 15, 9, 4};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i].toMap()["value"].toInt(), rates[i]);
    EXPECT_EQ(c.selectedFeeIndex(), 1);
    EXPECT_EQ(c.selectedFeeText(), "Normal (~30 min) \u00B7 15 sat/vB");
}

TEST_F(BitcoinScreen, RecipientIsCheckedForTheNetworkAsTyped)
{
    BitcoinScreenController c;
    c.setAppState(state.get());
    EXPECT_FALSE(c.recipientInvalid());
    EXPECT_EQ(c.networkName(), "Bitcoin Signet");
    const std::pair<const char*, bool> recipients[] = {
        {signetRecipient, false}, {mainnetRecipient, true}, {"tb1qnotanaddress", true}};
    for (const auto& [text, invalid] : recipients) {
        c.flow()->setRecipient(text);
        EXPECT_EQ(c.recipientInvalid(), invalid) << text;
    }
    // A blank or a line break around the address is marked, and keeps "Review" disabled.
    c.flow()->setAmountInput("0.001");
    c.flow()->setRecipient(QString(signetRecipient) + " \n");
    EXPECT_TRUE(c.recipientInvalid());
    EXPECT_FALSE(c.formValid());
    c.flow()->setRecipient(signetRecipient);
    EXPECT_TRUE(c.formValid());

    c.flow()->setRecipient(signetRecipient);
    const std::pair<const char*, bool> amounts[] = {{"0.001", true}, {" 0,001 ", true},      {"0", false},
                                                    {"abc", false},  {"0.000000001", false}, {"", false}};
    for (const auto& [amount, ok] : amounts) {
        c.flow()->setAmountInput(amount);
        EXPECT_EQ(c.formValid(), ok) << amount;
    }
}

TEST_F(BitcoinScreen, EveryRevealGivesANewAddress)
{
    BitcoinScreenController c;
    c.setAppState(state.get());
    await(c.revealAddressAsync());
    ASSERT_TRUE(c.receiveAddress());
    const std::string first = *c.receiveAddress();
    c.clearReceiveAddress();
    EXPECT_FALSE(c.receiveAddress());
    await(c.revealAddressAsync());
    ASSERT_TRUE(c.receiveAddress());
    EXPECT_NE(*c.receiveAddress(), first);
    EXPECT_EQ(first.rfind("tb1q", 0), 0u);
}

TEST_F(BitcoinScreen, PreparationWithoutFundsShowsTheLibraryMessage)
{
    BitcoinScreenController c;
    estimate(c, "0.001");
    EXPECT_FALSE(c.prepared());
    ASSERT_TRUE(c.flow()->errorMessage());
    EXPECT_TRUE(c.flow()->errorMessage()->startsWith("Could not build the transaction: "));
    c.backFromForm();
    EXPECT_FALSE(c.flow()->errorMessage());
    EXPECT_EQ(c.flow()->amountInput(), "0.001");
}

TEST_F(BitcoinScreen, ConfirmationShowsThePreparedSendAndAWrongPasswordKeepsIt)
{
    fund(100'000);
    BitcoinScreenController c;
    c.setAppState(state.get());
    c.flow()->setRecipient(QString(" ") + signetRecipient);
    c.flow()->setAmountInput("0.0005");
    await(c.estimateAsync()); // before the rates arrive: 2 sat/vB
    ASSERT_TRUE(c.prepared());
    const auto& send = *c.prepared();
    EXPECT_EQ(send.recipient, signetRecipient);
    EXPECT_EQ(send.amountSats, 50'000u);
    EXPECT_EQ(send.feeRateSatVb, 2u);
    const Confirmation map = c.confirmation().value_or(Confirmation());
    EXPECT_EQ(map.amount, "0.0005 BTC");
    EXPECT_EQ(map.network, "Bitcoin Signet");
    EXPECT_EQ(map.fee.toStdString(), BitcoinService::formatBTC(send.feeSats) + " BTC (2 sat/vB)");
    EXPECT_EQ(map.total.toStdString(), BitcoinService::formatBTC(50'000 + send.feeSats) + " BTC");

    await(c.broadcastAsync(SecureString("wrong password")));
    ASSERT_TRUE(c.flow()->errorMessage());
    EXPECT_EQ(*c.flow()->errorMessage(), "Incorrect password.");
    EXPECT_FALSE(c.flow()->sending());
    EXPECT_TRUE(c.prepared());
    EXPECT_TRUE(esplora.broadcasts().empty());
    EXPECT_TRUE(service->pendingPsbt()); // still kept for a second attempt

    await(c.backFromConfirmAsync());
    EXPECT_FALSE(c.prepared());
    EXPECT_FALSE(service->pendingPsbt());
    EXPECT_EQ(*c.flow()->errorMessage(), "Incorrect password."); // left for the form
}

// A send that may still go through leaves the screen as a sent one does: the balance is read
// again, its coin spent and its change pending, and a new review can spend only what is left.
TEST_F(BitcoinScreen, ASendThatMayStillGoThroughShowsWhatIsLeft)
{
    fund(100'000);
    await(state->chain<btc::Network>().refresh());
    BitcoinScreenController c;
    estimate(c, "0.0005");
    ASSERT_TRUE(c.prepared());
    const std::uint64_t change = 100'000 - 50'000 - c.prepared()->feeSats;
    esplora.onBroadcast([](const std::string&) { return FakeHttpServer::Reply{504, "Gateway Timeout", "text/plain"}; });
    c.flow()->setPasswordTyped(true);
    await(c.broadcastAsync(SecureString(screenPassword)));
    ASSERT_EQ(c.flow()->sendPiece(), SendFlow::Unknown) << c.flow()->errorMessageQml().toStdString();
    ASSERT_EQ(esplora.broadcasts().size(), 1u);
    EXPECT_TRUE(c.flow()->unknownOutcome().contains("may still go through"));
    EXPECT_FALSE(c.flow()->unknownIdentifier().isEmpty());
    EXPECT_FALSE(service->pendingPsbt());
    EXPECT_EQ(state->chain<btc::Network>().balances(), (BitcoinBackend::Balance{0, change}));
    EXPECT_EQ(c.assetRows()[0].amount.toStdString(), BitcoinService::formatBTC(change) + " BTC");
    EXPECT_EQ(c.assetRows()[0].note.toStdString(), "0 confirmed + " + BitcoinService::formatBTC(change) + " pending");

    c.sentDone();
    c.flow()->setRecipient(signetRecipient);
    c.flow()->setAmountInput("0.0005");
    await(c.estimateAsync());
    EXPECT_FALSE(c.prepared());
    EXPECT_TRUE(c.flow()->errorMessageQml().startsWith(
        QString::fromStdString("Could not build the transaction: Insufficient funds: "
                               + BitcoinService::formatBTC(change) + " BTC available")))
        << c.flow()->errorMessageQml().toStdString();
    EXPECT_EQ(esplora.broadcasts().size(), 1u);
}

// A transaction built for signet is never signed under mainnet: the switch drops the
// confirmation and the transaction the service kept for it.
TEST_F(BitcoinScreen, ANetworkSwitchDropsThePreparedSendAndTheKeptTransaction)
{
    fund(100'000);
    BitcoinScreenController c;
    estimate(c, "0.0005");
    ASSERT_TRUE(c.prepared());
    ASSERT_TRUE(service->pendingPsbt());
    int switched = 0;
    QObject::connect(&c, &BitcoinScreenController::switched, [&] { ++switched; });
    c.setNetworkPanelOpen(true);
    EXPECT_EQ(c.switchLabel(), "Switch to mainnet");

    await(c.switchNetworkAsync(SecureString(screenPassword)));
    EXPECT_EQ(switched, 1);
    EXPECT_EQ(c.networkName(), "Bitcoin");
    EXPECT_FALSE(c.networkPanelOpen()); // a switch that went through folds its panel
    EXPECT_EQ(c.switchLabel(), "Switch to signet");
    EXPECT_FALSE(c.prepared());
    EXPECT_TRUE(waitUntil([&] { return !service->pendingPsbt(); }));
    EXPECT_EQ(c.flow()->amountInput(), "0.0005"); // what was typed stays for a new review
    EXPECT_TRUE(c.recipientInvalid());            // a signet address, now on mainnet
}

TEST_F(BitcoinScreen, ScreenShowsEachMode)
{
    ASSERT_TRUE(load("BitcoinView"));
    EXPECT_EQ(text("chainTitle"), "Bitcoin");
    EXPECT_EQ(text("chainBadge"), QString::fromUtf8("SIGNET · test"));
    EXPECT_EQ(text("btcTotal"), "Not scanned yet"); // configured, never synced
    EXPECT_FALSE(shown("btcPending"));
    EXPECT_FALSE(shown("btcFiat"));
    EXPECT_EQ(text("btcCaption"),
              QString::fromUtf8("Native SegWit (BIP-84) from your existing recovery phrase. Sync, fees and broadcast "
                                "via mempool.space — keyless, with automatic fallback."));
    EXPECT_FALSE(shown("networkPanel"));
    screenshot("bitcoin-overview.png");

    ASSERT_TRUE(click("receiveButton"));
    EXPECT_EQ(mode(), ChainScreenController::Receive);
    ASSERT_TRUE(waitUntil([&] { return shown("receiveAddress"); }));
    EXPECT_TRUE(text("receiveAddress").startsWith("tb1q"));
    EXPECT_TRUE(shown("receiveQR"));
    EXPECT_EQ(text("receiveCaption"),
              "A fresh address is revealed on every use (privacy). Older addresses keep working.");
    screenshot("bitcoin-receive.png");
    ASSERT_TRUE(click("receiveBack"));

    ASSERT_TRUE(click("sendButton"));
    EXPECT_EQ(mode(), ChainScreenController::Send);
    EXPECT_EQ(text("balanceLine"), "Balance: not scanned yet"); // as the overview says
    ASSERT_TRUE(waitUntil([&] { return shown("feeRow"); }));
    setText("recipientField", mainnetRecipient);
    EXPECT_TRUE(shown("recipientInvalid"));
    EXPECT_EQ(text("recipientInvalidText"), "Not a valid Bitcoin Signet address");
    setText("recipientField", signetRecipient);
    setText("amountField", "0.001");
    EXPECT_TRUE(enabled("reviewButton"));
    EXPECT_EQ(find("feePicker")->property("currentText").toString(), QString::fromUtf8("Normal (~30 min) · 15 sat/vB"));
    ASSERT_TRUE(click("reviewButton"));
    ASSERT_TRUE(waitUntil([&] { return shown("formError"); }));
    EXPECT_TRUE(text("formError").startsWith("Could not build the transaction: "));
    screenshot("bitcoin-form.png");

    ASSERT_TRUE(click("formBack"));
    ASSERT_TRUE(click("networkDisclosure"));
    EXPECT_TRUE(shown("networkPanel"));
    EXPECT_FALSE(shown("switchError")); // "Back" from the form emptied the failure text
    EXPECT_EQ(text("switchButton"), "Switch to mainnet");
    EXPECT_FALSE(enabled("switchButton"));
    setText("switchPassword", "something");
    EXPECT_TRUE(enabled("switchButton"));
    screenshot("bitcoin-network.png");
    ASSERT_TRUE(click("headerDone"));
    EXPECT_EQ(window->property("dismissals").toInt(), 1);
}

// Receive mode uses the sheet's whole width, so its pieces (and the waiting spinner) sit
// in the middle; the fee choice shows as soon as the form opens, with nothing typed.
TEST_F(BitcoinScreen, ReceiveIsCentredAndTheFeeChoiceShowsWhenTheFormOpens)
{
    ASSERT_TRUE(load("BitcoinView"));
    ASSERT_TRUE(click("receiveButton"));
    auto* column = qobject_cast<QQuickItem*>(find("receiveColumn"));
    ASSERT_TRUE(column);
    ASSERT_TRUE(waitUntil([&] { return shown("receiveAddress"); }));
    // The address may come after the column was laid out for the spinner: its pieces move
    // into place in the next layout pass.
    ASSERT_TRUE(laidOut());
    EXPECT_EQ(column->width(), 422);
    auto* qr = qobject_cast<QQuickItem*>(find("receiveQR"));
    ASSERT_TRUE(qr);
    EXPECT_NEAR(qr->mapToScene(QPointF(qr->width() / 2, 0)).x(), 235, 1);
    auto* spinner = qobject_cast<QQuickItem*>(find("receiveSpinner"));
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->property("size").toInt(), 32);
    ASSERT_TRUE(click("receiveBack"));

    ASSERT_TRUE(click("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return shown("feeRow"); }));
    ASSERT_TRUE(click("formBack"));
    ASSERT_TRUE(click("sendButton")); // a new form over rates that are already there
    ASSERT_TRUE(shown("feeRow"));
    EXPECT_EQ(find("feePicker")->property("currentIndex").toInt(), 1);
    EXPECT_EQ(find("feePicker")->property("currentText").toString(), QString::fromUtf8("Normal (~30 min) · 15 sat/vB"));
}

// Rates that arrive while the form is open: the picker shows the chosen rate, and "Review"
// prepares the send at the rate it shows.
TEST_F(BitcoinScreen, RatesArrivingWithTheFormOpenShowTheRateTheReviewUses)
{
    struct Case {
        const char* name;
        const char* feeBody;
        const char* shown;
        std::uint64_t rate;
    };
    const Case cases[] = {
        {"recommended", R"({"fastestFee":21,"halfHourFee":15,"hourFee":9,"economyFee":4})",
         "Normal (~30 min) \u00B7 15 sat/vB", 15},
        {"fallback", "unreadable", "Normal (~30 min) \u00B7 2 sat/vB", 2},
    };
    fund(100'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        esplora.setFeeBody(c.feeBody);
        Gate fees;
        fees.hold();
        esplora.setBeforeFeeAnswer([&fees] { fees.pass(); });
        closeWindow();
        ASSERT_TRUE(load("BitcoinView"));
        ASSERT_TRUE(click("sendButton"));
        setText("recipientField", signetRecipient);
        setText("amountField", "0.0005");
        ASSERT_TRUE(waitUntil([&] { return fees.arrived() == 1; }));
        EXPECT_FALSE(shown("feeRow"));
        fees.open();
        ASSERT_TRUE(waitUntil([&] { return shown("feeRow"); }));
        QObject* picker = find("feePicker");
        EXPECT_EQ(picker->property("displayText").toString().toStdString(), c.shown);
        EXPECT_EQ(picker->property("currentIndex").toInt(), 1);
        ASSERT_TRUE(click("reviewButton"));
        ASSERT_TRUE(waitUntil([&] { return controller()->sendPrepared(); })) << text("formError").toStdString();
        ASSERT_TRUE(shown("confirmFee"));
        EXPECT_TRUE(text("confirmFee").endsWith(QStringLiteral(" BTC (%1 sat/vB)").arg(c.rate)))
            << text("confirmFee").toStdString();
        esplora.setBeforeFeeAnswer({});
    }
}

// Rates that arrive after "Review": the confirmation keeps the rate of the transaction it
// shows, and the picker offers the new choice for the next review.
TEST_F(BitcoinScreen, RatesArrivingAfterReviewLeaveTheConfirmationAsPrepared)
{
    fund(100'000);
    BitcoinScreenController c;
    estimate(c, "0.0005");
    ASSERT_TRUE(c.prepared());
    await(c.loadFeesAsync());
    EXPECT_EQ(c.prepared()->feeRateSatVb, 2u);
    EXPECT_TRUE(c.confirmation().value_or(Confirmation()).fee.endsWith(" BTC (2 sat/vB)"));
    EXPECT_EQ(c.selectedFeeText(), QString::fromUtf8("Normal (~30 min) \u00B7 15 sat/vB"));

    await(c.backFromConfirmAsync());
    await(c.estimateAsync());
    ASSERT_TRUE(c.prepared());
    EXPECT_EQ(c.prepared()->feeRateSatVb, 15u);
}

// Before the first scan nothing is known, and the overview and the form say so alike; after
// it the total, the pending part and the fee rows are the controller's texts.
TEST_F(BitcoinScreen, BalanceTextsFeeRowsAndTheSyncRuleComeFromTheController)
{
    BitcoinScreenController c;
    c.setAppState(state.get());
    EXPECT_FALSE(c.scanned());
    EXPECT_EQ(c.assetRows()[0].amount, "Not scanned yet");
    EXPECT_EQ(c.balanceLine(), "Balance: not scanned yet");
    EXPECT_EQ(c.assetRows()[0].note, "");
    EXPECT_FALSE(state->chain<btc::Network>().balances());
    EXPECT_EQ(c.switchLabel(), "Switch to mainnet");
    EXPECT_TRUE(c.feeOptions().isEmpty());
    EXPECT_EQ(c.selectedFeeIndex(), -1);

    esplora.fund(service->receiveAddress(), 100'000, 100);
    esplora.fund(service->receiveAddress(), 50'000, std::nullopt);
    int changes = 0;
    QObject::connect(&c, &BitcoinScreenController::changed, [&] { ++changes; });
    await(state->chain<btc::Network>().refresh());
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(c.syncEnabled()); // the scan is over
    EXPECT_TRUE(c.scanned());
    EXPECT_EQ(c.assetRows()[0].amount, "0.0015 BTC");
    EXPECT_EQ(c.balanceLine(), "Balance: 0.0015 BTC");
    EXPECT_EQ(c.assetRows()[0].note, "0.001 confirmed + 0.0005 pending");
    EXPECT_EQ(state->chain<btc::Network>().balances()->totalSats(), 150'000u);

    esplora.setFeeBody(R"({"fastestFee":21,"halfHourFee":15,"hourFee":15,"economyFee":4})");
    await(c.loadFeesAsync());
    const QVariantList rows = c.feeOptions();
    ASSERT_EQ(rows.size(), 4);
    const char* texts[] = {"Fast (~10 min) \u00B7 21 sat/vB", "Normal (~30 min) \u00B7 15 sat/vB",
                           "Slow (~1 h) \u00B7 15 sat/vB", "Economy \u00B7 4 sat/vB"};
    const int values[] = {21, 15, 15, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].toMap()["text"].toString(), QString::fromUtf8(texts[i]));
        EXPECT_EQ(rows[i].toMap()["value"].toInt(), values[i]);
    }
    EXPECT_EQ(c.selectedFeeIndex(), 1); // equal rates: the first row that shows it
    c.chooseFee(3);
    EXPECT_EQ(c.selectedFeeIndex(), 3);

    // A picked row chooses its rate, and the picker shows the first row of that rate.
    struct Pick {
        int row;
        std::uint64_t rate;
        const char* shown;
    };
    const Pick picks[] = {{0, 21, texts[0]}, {2, 15, texts[1]}, {3, 4, texts[3]}, {4, 4, texts[3]}, {-1, 4, texts[3]}};
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.row);
        c.chooseFee(pick.row);
        EXPECT_EQ(rows[c.selectedFeeIndex()].toMap()["value"].toInt(), static_cast<int>(pick.rate));
        EXPECT_EQ(c.selectedFeeText(), QString::fromUtf8(pick.shown));
    }
}

// While a scan runs, the sync button waits for it; the switch shows the shared spinner at
// its own size.
TEST_F(BitcoinScreen, SyncIsDisabledWhileAScanRunsAndTheSwitchShowsTheSpinner)
{
    BitcoinScreenController c;
    c.setAppState(state.get());
    auto refresh = state->chain<btc::Network>().refresh();
    EXPECT_TRUE(state->chain<btc::Network>().syncing());
    EXPECT_TRUE(c.syncing());
    EXPECT_FALSE(c.syncEnabled());
    await(std::move(refresh));
    EXPECT_TRUE(c.syncEnabled());
    EXPECT_FALSE(c.syncing());

    ASSERT_TRUE(load("BitcoinView"));
    auto* spinner = qobject_cast<QQuickItem*>(find("switchSpinner"));
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->property("size").toInt(), 20);
}

// A switch that fails after the screen moved on, or after its panel was folded, brings back
// the overview with the network panel open and the failure in it, where the switch was made.
TEST_F(BitcoinScreen, ASwitchThatFailsAfterTheScreenMovedOnIsShownInTheNetworkPanel)
{
    struct Change {
        const char* what;
        std::function<void(BitcoinScreenController&, QObject& view)> apply;
    };
    const Change changes[] = {
        {"to receive", [](BitcoinScreenController& c, QObject&) { c.setMode(ChainScreenController::Receive); }},
        {"panel folded", [](BitcoinScreenController& c, QObject&) { c.setNetworkPanelOpen(false); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(load("BitcoinView"));
        ChainScreenController* base = controller();
        auto* c = qobject_cast<BitcoinScreenController*>(base);
        ASSERT_TRUE(c);
        c->setNetworkPanelOpen(true);
        // The vault refuses the password off the interface thread; the screen moves on before it returns.
        WorkerHold workers;
        ASSERT_TRUE(workers.holding());
        TypedField password(QStringLiteral("not the password"));
        c->switchNetwork(&password);
        EXPECT_FALSE(c->escapeCloses());
        change.apply(*c, *screen);
        workers.release();
        ASSERT_TRUE(waitUntil([&] { return c->escapeCloses(); }));
        EXPECT_EQ(c->mode(), ChainScreenController::Overview);
        EXPECT_EQ(c->flow()->errorMessageQml(), "Incorrect password.");
        EXPECT_TRUE(c->networkPanelOpen());
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown("switchError"));
        EXPECT_EQ(text("switchError"), "Incorrect password.");
    }
}

// The switch button needs a typed password and no switch under way.
TEST_F(BitcoinScreen, TheSwitchNeedsAPasswordAndNoSwitchUnderWay)
{
    BitcoinScreenController c;
    c.setAppState(state.get());
    int changes = 0;
    QObject::connect(&c, &BitcoinScreenController::changed, [&] { ++changes; });
    EXPECT_FALSE(c.switchAllowed());
    c.setSwitchPasswordTyped(true);
    EXPECT_TRUE(c.switchAllowed());
    EXPECT_EQ(changes, 1);

    WorkerHold workers; // the vault's refusal cannot end inside the call
    ASSERT_TRUE(workers.holding());
    auto switching = c.switchNetworkAsync(SecureString("wrong password"));
    EXPECT_TRUE(state->chain<btc::Network>().switching());
    EXPECT_TRUE(c.switching());
    EXPECT_FALSE(c.switchAllowed());
    workers.release();
    await(std::move(switching));
    EXPECT_FALSE(state->chain<btc::Network>().switching());
    EXPECT_FALSE(c.switching());
    EXPECT_TRUE(c.switchAllowed());
    EXPECT_GE(changes, 3);

    c.setSwitchPasswordTyped(false);
    EXPECT_FALSE(c.switchAllowed());
}

// The total's value line: none before the first scan, then the total at the chosen currency's
// price while prices are shown.
TEST_F(BitcoinScreen, TheValueLineFollowsTheScanAndThePrices)
{
    prices.on("GET", pricePath, [](const FakeHttpServer::Request&) { return everyCoinAt(40000); });
    await(state->refreshPricesAsync());
    BitcoinScreenController c;
    c.setAppState(state.get());
    EXPECT_EQ(c.assetRows()[0].fiat, "");
    EXPECT_EQ(c.unit(), "BTC");
    EXPECT_TRUE(c.assets().isEmpty());
    EXPECT_FALSE(c.assetPickerShown());

    esplora.fund(service->receiveAddress(), 150'000, 100);
    int changes = 0;
    QObject::connect(&c, &BitcoinScreenController::changed, [&] { ++changes; });
    await(state->chain<btc::Network>().refresh());
    EXPECT_EQ(c.assetRows()[0].fiat, usdLine(150'000, 8, "40000"));
    changes = 0;
    state->setPricesEnabled(false);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(c.assetRows()[0].fiat, "");
}
