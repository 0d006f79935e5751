/*
 * Tests the TON send screen's controller, without its view, against a fake Toncenter HTTP API that
 * serves a funded, active wallet. The fixture attaches a TONScreenController to the app state and
 * configures the state's ton::Network service from the test phrase before any test runs. Tests
 * type into the controller's SendFlow and await estimateAsync and broadcastAsync, or start
 * estimate without waiting and hold the fake server to catch late answers. They check form
 * validation per asset, fee and amount texts, how a network switch or a deleted screen drops
 * results, password handling, and the texts that decide what the view shows.
 */
#include "App/Screens/TON/TONScreenController.h"
#include "App/Screens/Chains/ChainScreenFixture.h"

#include <nlohmann/json.hpp>

#include <semaphore>

namespace tarnwell::testing {
namespace {

// The valid recipient for the form and confirmation tests; it is checked as typed, so padded
// copies of it fail.
constexpr const char* recipient = "UQA6ZTB4qESQBbgVjEyGANi1zQ1Vpg6plsP-yBa8RkreWSOn";

class TONScreenControllerTest : public ChainScreenTest {
protected:
    // serveWallet answers wallet requests with 3000000000 nanotons and an active state, unless a
    // test enqueues or installs another answer.
    TONScreenControllerTest()
    {
        makeState();
        screen.setAppState(state.get());
        state->service<ton::Network>()->configure(testPhrase);
        toncenter.serveWallet("3000000000", "active", 4);
    }

    // Fills the recipient and amount without choosing an asset, so TON stays chosen unless the
    // test sets it.
    void fillForm(const char* amount)
    {
        screen.flow()->setRecipient(QString::fromLatin1(recipient));
        screen.flow()->setAmountInput(QString::fromLatin1(amount));
    }

    TONScreenController screen;
};

TEST_F(TONScreenControllerTest, StartsOnTheOverviewWithTONChosen)
{
    EXPECT_EQ(screen.mode(), ChainScreenController::Overview);
    EXPECT_FALSE(screen.sendToken());
    EXPECT_FALSE(screen.busy());
    EXPECT_FALSE(screen.prepared());
    EXPECT_FALSE(screen.flow()->sentResult().has_value());
    EXPECT_FALSE(screen.flow()->errorMessage().has_value());
}

// TON amounts allow nine fraction digits and USDT six; "marked" is the recipient error line, which
// stays off for an empty field.
TEST_F(TONScreenControllerTest, FormChecksTheRecipientAsTypedAndTheAmountForTheAsset)
{
    struct Case {
        const char* recipient;
        const char* amount;
        bool usdt;
        bool valid;
        bool marked;
    };
    const Case cases[] = {
        {"", "1", false, false, false},
        {"not-an-address", "1", false, false, true},
        {" UQA6ZTB4qESQBbgVjEyGANi1zQ1Vpg6plsP-yBa8RkreWSOn\n", "1", false, false, true}, // as typed
        {" \n", "1", false, false, true},
        {recipient, "0", false, false, false},
        {recipient, "abc", false, false, false},
        {recipient, "1.0000000001", false, false, false},
        {recipient, "1.000000001", false, true, false},
        {recipient, "1.0000001", true, false, false},
        {recipient, " 2,5 ", true, true, false},
    };
    for (const auto& c : cases) {
        screen.setSendToken(c.usdt);
        screen.flow()->setRecipient(QString::fromLatin1(c.recipient));
        screen.flow()->setAmountInput(QString::fromLatin1(c.amount));
        EXPECT_EQ(screen.formValid(), c.valid) << c.recipient << " / " << c.amount;
        EXPECT_EQ(screen.recipientInvalid(), c.marked) << c.recipient;
    }
}

// The TON fee is a fixed approximate text, the same for every amount.
TEST_F(TONScreenControllerTest, EstimateOfATONSendShowsTheFixedFee)
{
    fillForm("1.5");
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.prepared());
    const Confirmation shown = screen.confirmation().value_or(Confirmation());
    EXPECT_EQ(shown.recipient, recipient);
    EXPECT_EQ(shown.amount, "1.5 TON");
    EXPECT_EQ(shown.network, "TON Testnet");
    EXPECT_EQ(shown.fee, QString::fromUtf8("\u2248 0.005 TON"));
    EXPECT_FALSE(screen.busy());
    EXPECT_FALSE(screen.flow()->errorMessage().has_value());
}

// The confirmation names what will be sent to the last nanoton, not the overview's cut.
TEST_F(TONScreenControllerTest, ConfirmationShowsEveryDigitOfTheAmount)
{
    // "2.50" shows as "2.5 TON": trailing zeros go, but no significant digit is cut.
    const std::pair<const char*, const char*> cases[] = {
        {"0.0000001", "0.0000001 TON"},
        {"0.000000001", "0.000000001 TON"},
        {"1.234567891", "1.234567891 TON"},
        {"2.50", "2.5 TON"},
    };
    for (const auto& [typed, shown] : cases) {
        fillForm(typed);
        await(screen.estimateAsync());
        ASSERT_TRUE(screen.prepared()) << typed;
        EXPECT_EQ(screen.confirmation()->amount, QString::fromLatin1(shown));
        // Returns to the form so the next case starts from a fresh estimate.
        screen.backFromConfirm();
    }
}

// A send reviewed on the test network is never confirmed under the main network's badge.
TEST_F(TONScreenControllerTest, ANetworkSwitchDropsThePreparedSend)
{
    fillForm("1");
    screen.setMode(ChainScreenController::Send);
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.prepared());
    int dropped = 0;
    // sendPieceChanged must fire exactly once for the dropped send.
    QObject::connect(screen.flow(), &SendFlow::sendPieceChanged, [&] { ++dropped; });
    await(state->chain<ton::Network>().switchTo(ton::Network::mainnet));
    EXPECT_FALSE(screen.prepared());
    EXPECT_FALSE(screen.confirmation().has_value());
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(screen.flow()->recipient(), recipient); // what was typed stays for a new review
}

TEST_F(TONScreenControllerTest, AnEstimateThatEndsAfterANetworkSwitchIsDropped)
{
    // The testnet answers only once the test lets it; released in any case at the end.
    auto gate = std::make_shared<std::counting_semaphore<1024>>(0);
    // Releases the semaphore on scope exit, so a server thread blocked in acquire is freed even if
    // an assertion returns early.
    struct Release {
        std::shared_ptr<std::counting_semaphore<1024>> gate;
        ~Release() { gate->release(); }
    } release{gate};
    // Each wallet request waits for a permit and gives it back, so once one permit is released
    // every later request passes too.
    toncenter.on("GET", "getWalletInformation", [gate](const FakeHttpServer::Request&) {
        gate->acquire();
        gate->release();
        return json(FakeToncenter::walletInfo("3000000000", "active", 4));
    });
    fillForm("1");
    // estimate starts without waiting, and its wallet request is then held in the fake server.
    screen.estimate();
    // The switch completes while the testnet estimate is still pending.
    await(state->chain<ton::Network>().switchTo(ton::Network::mainnet));
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return !screen.busy(); }));
    // The late testnet answer must not prepare a send on mainnet.
    EXPECT_FALSE(screen.prepared());
}

TEST_F(TONScreenControllerTest, USDTEstimateOnTheTestNetworkFailsWithTheServiceText)
{
    screen.setSendToken(true);
    fillForm("2");
    await(screen.estimateAsync());
    EXPECT_FALSE(screen.prepared());
    // The service's own error text is shown unchanged.
    EXPECT_EQ(screen.flow()->errorMessageQml(), "USDT is not available on TON testnet.");
    EXPECT_FALSE(screen.busy());
    // The form's "Back" clears the text and keeps what was typed.
    screen.setMode(ChainScreenController::Send);
    screen.backFromForm();
    EXPECT_EQ(screen.mode(), ChainScreenController::Overview);
    EXPECT_FALSE(screen.flow()->errorMessage().has_value());
    EXPECT_EQ(screen.flow()->recipient(), recipient);
    EXPECT_TRUE(screen.sendToken());
}

TEST_F(TONScreenControllerTest, WrongPasswordKeepsTheConfirmationAndSendsNothing)
{
    fillForm("1");
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.prepared());
    int used = 0;
    QObject::connect(&screen, &ChainScreenController::passwordUsed, [&] { ++used; });
    await(screen.broadcastAsync(SecureString("wrong")));
    EXPECT_EQ(screen.flow()->errorMessageQml(), "Incorrect password.");
    EXPECT_TRUE(screen.prepared());
    EXPECT_FALSE(screen.flow()->sentResult().has_value());
    EXPECT_FALSE(screen.busy());
    EXPECT_EQ(used, 0);
    // No request reached the send endpoint.
    for (const auto& request : server.received()) EXPECT_NE(request.path, toncenter.path("sendBoc"));
}

TEST_F(TONScreenControllerTest, SuccessfulSendShowsTheReferenceThenRefreshesAndDoneClearsTheForm)
{
    toncenter.on("POST", "sendBoc", [](const FakeHttpServer::Request&) {
        return json(FakeToncenter::accepted({{"hash", "abc"}}));
    });
    fillForm("1");
    screen.setMode(ChainScreenController::Send);
    await(screen.estimateAsync());
    int used = 0;
    QObject::connect(&screen, &ChainScreenController::passwordUsed, [&] { ++used; });
    bool busyWhenSent = false;
    // Records busy at the moment the reference appears: the refresh is still running then.
    QObject::connect(screen.flow(), &SendFlow::sentResultChanged, [&] { busyWhenSent = screen.busy(); });
    await(screen.broadcastAsync(SecureString(screenPassword)));
    EXPECT_EQ(used, 1);
    EXPECT_EQ(screen.flow()->sentResultQml(), "abc");
    EXPECT_TRUE(busyWhenSent);
    EXPECT_FALSE(screen.busy());
    ASSERT_TRUE(state->chain<ton::Network>().balances().has_value());
    // The refresh after the send read the served 3 TON.
    EXPECT_EQ(state->chain<ton::Network>().balances()->nanotons, 3'000'000'000u);

    screen.sentDone();
    EXPECT_FALSE(screen.flow()->sentResult().has_value());
    EXPECT_FALSE(screen.prepared());
    EXPECT_TRUE(screen.flow()->recipient().isEmpty());
    EXPECT_TRUE(screen.flow()->amountInput().isEmpty());
    // sentDone also returns the screen to the overview.
    EXPECT_EQ(screen.mode(), ChainScreenController::Overview);
}

TEST_F(TONScreenControllerTest, AnEstimateThatEndsAfterTheScreenIsGoneChangesNothing)
{
    auto* gone = new TONScreenController;
    gone->setAppState(state.get());
    gone->flow()->setRecipient(QString::fromLatin1(recipient));
    gone->flow()->setAmountInput(QStringLiteral("1"));
    gone->estimate();
    // The screen is deleted while its estimate is still in flight.
    delete gone;
    // The worker's answer arrives to nobody; the loop keeps running.
    settle();
    SUCCEED();
}

// The balances, the form's line, the USDT row, the asset picker and the deployment note are
// the controller's.
TEST_F(TONScreenControllerTest, BalanceTextsAndWhatShowsAreTheControllers)
{
    EXPECT_EQ(screen.assetRows()[1].amount, "0 TON");
    EXPECT_EQ(screen.assetRows()[0].amount, "0");
    EXPECT_EQ(screen.balanceLine(), "Balance: 0 TON");
    EXPECT_FALSE(screen.usdtShown());
    EXPECT_FALSE(screen.assetPickerShown());
    EXPECT_FALSE(screen.deployNoteShown());

    // Not deployed yet, with TON on it: the note.
    toncenter.enqueue("GET", "getWalletInformation", json(FakeToncenter::walletInfo("1234567891", "uninitialized")));
    // This refresh gets the enqueued uninitialized wallet holding 1.234567891 TON; later requests
    // fall back to the served active wallet.
    await(state->chain<ton::Network>().refresh());
    // The text is cut, not rounded: 1,234,567,891 nanotons show as 1.234567.
    EXPECT_EQ(screen.assetRows()[1].amount, "1.234567 TON");
    EXPECT_EQ(state->chain<ton::Network>().balances()->nanotons, 1'234'567'891u); // the text is cut, not the balance
    EXPECT_TRUE(screen.deployNoteShown());
    // The second refresh gets the served active wallet with 3 TON, so the note goes away.
    await(state->chain<ton::Network>().refresh());
    EXPECT_EQ(screen.assetRows()[1].amount, "3 TON");
    EXPECT_FALSE(screen.deployNoteShown()); // deployed

    // USDT carried over to the test network keeps the picker, so TON can be chosen again.
    screen.setSendToken(true);
    EXPECT_TRUE(screen.assetPickerShown());
    EXPECT_EQ(screen.balanceLine(), "Balance: 0 USDT");
    screen.setSendToken(false);
    // On mainnet the USDT row and the picker show even with TON chosen.
    await(state->chain<ton::Network>().switchTo(ton::Network::mainnet));
    EXPECT_TRUE(screen.usdtShown());
    EXPECT_TRUE(screen.assetPickerShown());
}

} // namespace
} // namespace tarnwell::testing
