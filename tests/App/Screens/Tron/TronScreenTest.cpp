/*
 * Drives the Tron send screen against a fake TronGrid, both through TronScreenController directly
 * and through the loaded TronView QML. Each controller test attaches the shared app state, fills
 * the flow's recipient and amount, and awaits the asynchronous estimate or broadcast before
 * reading the prepared send, its confirmation and the warnings. The fixture's answers report any
 * queried address as an existing account and give a contract simulation with no energy figure, so
 * the fees shown are upper bounds. No test here refreshes balances, so every balance text reads
 * zero.
 */
#include "App/Screens/Chains/ChainScreenFixture.h"
#include "App/Screens/Tron/TronScreenController.h"

#include <nlohmann/json.hpp>

namespace tarnwell::testing {
namespace {

constexpr const char* recipient = "TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC";

class TronScreenTest : public ChainScreenTest {
protected:
    // makeState runs first because the Tron service configured next is reached through that state.
    TronScreenTest()
    {
        makeState();
        state->service<tron::Network>()->configure(testPhrase);
        // The recipient exists; the USDT simulation reports no energy figure.
        tronGrid.on("getaccount", [](const FakeHttpServer::Request&) {
            // The handler ignores the request, so any address asked about comes back as this
            // account with a balance of 1.
            return json({{"address", recipient}, {"balance", 1}});
        });
        tronGrid.on("triggerconstantcontract",
                    [](const FakeHttpServer::Request&) { return json(FakeTronGrid::simulated()); });
    }
};

TEST_F(TronScreenTest, StartsWithUSDTChosenAndChecksTheForm)
{
    TronScreenController screen;
    screen.setAppState(state.get());
    // A new controller starts on the token, USDT, rather than on TRX.
    EXPECT_TRUE(screen.sendToken());
    // A string that is not a Tron address is flagged, and the real address then clears the flag.
    screen.flow()->setRecipient(QStringLiteral("T-not"));
    EXPECT_TRUE(screen.recipientInvalid());
    screen.flow()->setRecipient(QString::fromLatin1(recipient));
    EXPECT_FALSE(screen.recipientInvalid());
    // Seven fractional digits and a zero amount both leave the form invalid, while a whole 25 with
    // a valid recipient passes.
    screen.flow()->setAmountInput(QStringLiteral("1.0000001"));
    EXPECT_FALSE(screen.formValid());
    screen.flow()->setAmountInput(QStringLiteral("0"));
    EXPECT_FALSE(screen.formValid());
    screen.flow()->setAmountInput(QStringLiteral("25"));
    EXPECT_TRUE(screen.formValid());
}

TEST_F(TronScreenTest, EstimatesShowTheBurnAsAnUpperBoundAndWarnWithoutTRX)
{
    TronScreenController screen;
    screen.setAppState(state.get());
    screen.flow()->setRecipient(QString::fromLatin1(recipient));
    screen.flow()->setAmountInput(QStringLiteral("25"));
    // The estimate is awaited so the prepared send and the confirmation are read only after the
    // fake's answers have arrived.
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.prepared());
    // value_or lets a missing confirmation fail the comparisons below instead of reading an empty
    // optional.
    Confirmation shown = screen.confirmation().value_or(Confirmation());
    EXPECT_EQ(shown.amount, "25 USDT");
    EXPECT_EQ(shown.network, "Tron Nile");
    // With no energy figure from the simulation, the fee is given only as an upper bound of TRX to
    // burn.
    EXPECT_EQ(shown.fee, QString::fromUtf8("\u2264 54.95 TRX (burned)"));
    EXPECT_TRUE(screen.trxWarning()); // no balances known: 0 TRX
    EXPECT_FALSE(screen.flow()->estimating());

    // The confirmation is left before switching to TRX. The new estimate shows a plain TRX amount,
    // a smaller bound and no missing-TRX warning.
    screen.backFromConfirm();
    screen.setSendToken(false);
    await(screen.estimateAsync());
    shown = screen.confirmation().value_or(Confirmation());
    EXPECT_EQ(shown.amount, "25 TRX");
    EXPECT_EQ(shown.fee, QString::fromUtf8("\u2264 0.3 TRX (burned)"));
    EXPECT_FALSE(screen.trxWarning());
}

// A send estimated on Nile is never confirmed (nor warned about) under the main network.
TEST_F(TronScreenTest, ANetworkSwitchDropsThePreparedSendAndItsWarning)
{
    TronScreenController screen;
    screen.setAppState(state.get());
    screen.flow()->setRecipient(QString::fromLatin1(recipient));
    EXPECT_FALSE(screen.recipientInvalid());
    screen.flow()->setAmountInput(QStringLiteral("25"));
    ASSERT_TRUE(screen.formValid());
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.prepared());
    EXPECT_EQ(screen.prepared()->recipient, recipient);
    EXPECT_TRUE(screen.trxWarning());
    // The listener is connected only after the estimate, so it counts just the change notices that
    // the network switch causes.
    int warnings = 0;
    QObject::connect(&screen, &TronScreenController::changed, [&] { ++warnings; });

    // Switching to mainnet clears the prepared send, its confirmation and the warning, but the
    // typed amount is kept.
    await(state->chain<tron::Network>().switchTo(tron::Network::mainnet));
    EXPECT_FALSE(screen.prepared());
    EXPECT_FALSE(screen.confirmation().has_value());
    EXPECT_FALSE(screen.trxWarning());
    EXPECT_GE(warnings, 1);
    EXPECT_EQ(screen.flow()->amountInput(), "25");
}

TEST_F(TronScreenTest, WrongPasswordKeepsTheConfirmation)
{
    TronScreenController screen;
    screen.setAppState(state.get());
    screen.flow()->setRecipient(QString::fromLatin1(recipient));
    screen.flow()->setAmountInput(QStringLiteral("1"));
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.prepared());
    // A wrong password fails the broadcast. The prepared send still stays for another try, and the
    // flow is left neither sending nor holding a result.
    await(screen.broadcastAsync(SecureString("wrong")));
    EXPECT_EQ(screen.flow()->errorMessageQml(), "Incorrect password.");
    EXPECT_TRUE(screen.prepared());
    EXPECT_FALSE(screen.flow()->sending());
    EXPECT_FALSE(screen.flow()->sentResult().has_value());
}

TEST_F(TronScreenTest, ScreenShowsBothRowsAndTheNileBadge)
{
    // settle lets pending work and layout finish before any text is read from the loaded view.
    ASSERT_TRUE(load("TronView"));
    settle();
    EXPECT_EQ(text("chainTitle"), "Tron");
    EXPECT_EQ(text("chainBadge"), QString::fromUtf8("NILE \u00B7 test"));
    EXPECT_TRUE(shown("usdtBalance"));
    EXPECT_EQ(text("usdtBalance"), "0");
    EXPECT_EQ(text("trxBalance"), "0 TRX");
    screenshot(QStringLiteral("tron-overview.png"));
    // Pressing send opens the form with the picker on its first entry, USDT, and the unit and
    // balance line follow it.
    ASSERT_TRUE(click("sendButton"));
    settle();
    EXPECT_TRUE(shown("assetPicker"));
    EXPECT_EQ(find("assetPicker")->property("label").toString(), "Asset");
    EXPECT_EQ(find("assetPicker")->property("selectedIndex").toInt(), 0);
    EXPECT_EQ(text("amountUnit"), "USDT");
    EXPECT_EQ(text("balanceLine"), "Balance: 0 USDT");
    screenshot(QStringLiteral("tron-send.png"));
}

TEST_F(TronScreenTest, BalanceTextsAreTheControllers)
{
    TronScreenController screen;
    screen.setAppState(state.get());
    // Row 0 is USDT, written without a unit, and row 1 is TRX, written with one. Both read 0
    // before any balance is fetched.
    EXPECT_EQ(screen.assetRows()[0].amount, "0");
    EXPECT_EQ(screen.assetRows()[1].amount, "0 TRX");
    EXPECT_FALSE(state->chain<tron::Network>().balances()); // none known yet: the texts say 0
    EXPECT_EQ(screen.balanceLine(), "Balance: 0 USDT");
    // The balance line follows the chosen asset.
    screen.setSendToken(false);
    EXPECT_EQ(screen.balanceLine(), "Balance: 0 TRX");
}

} // namespace
} // namespace tarnwell::testing
