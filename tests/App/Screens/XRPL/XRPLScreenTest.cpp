/*
 * Tests the XRP Ledger send screen against a fake rippled, through XRPLScreenController and
 * through the loaded XRPLView QML. The fixture answers fee with a stock answer and account_info
 * with either a 20 XRP account owning one object or an actNotFound error. Every other method gets
 * account lines holding at most one RLUSD line, and two fields switch these answers during a test.
 * Most tests attach the shared app state, drive the send flow or the trust-line panel, and await
 * each estimate, refresh or network switch before reading what the controller or the view shows. A
 * last test checks the static captions without any state.
 */
#include "App/Screens/Chains/ChainScreenFixture.h"
#include "App/Screens/XRPL/XRPLScreenController.h"
#include "fakes/TestnetAnswers.h"

#include <nlohmann/json.hpp>

#include <atomic>

namespace tarnwell::testing {
namespace {

constexpr const char* recipient = "rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe";

class XRPLScreenTest : public ChainScreenTest {
protected:
    XRPLScreenTest()
    {
        // The state comes first, because the XRPL service configured from the test phrase is
        // reached through it.
        makeState();
        state->service<xrpl::Network>()->configure(testPhrase);
        rippled.reply("fee", xrplFeeAnswer());
        // The handler ignores which account is asked about, so it answers alike for the wallet's
        // own account and for any recipient.
        rippled.answer("account_info", [this](const nlohmann::json&) {
            if (!recipientKnown) return json({{"result", {{"status", "error"}, {"error", "actNotFound"}}}});
            return json(
                {{"result", {{"status", "success"}, {"account_data", {{"Balance", "20000000"}, {"OwnerCount", 1}}}}}});
        });
        // Every request other than fee and account_info gets this account-lines answer.
        rippled.otherwise([this](const nlohmann::json&) {
            nlohmann::json lines = nlohmann::json::array();
            if (trustline) lines.push_back(FakeRippled::testnetRlusdLine("5"));
            return json(FakeRippled::linesAnswer(lines));
        });
    }
    // When false, account_info reports actNotFound for every account, the wallet's own included.
    bool recipientKnown = true;
    // When set, the account lines hold one RLUSD line of 5. It is read inside the fake server's
    // handler while the test flips it.
    std::atomic<bool> trustline = false;
};

TEST_F(XRPLScreenTest, FormAcceptsRLUSDTextAndExplainsAmountsTheLedgerCannotHold)
{
    XRPLScreenController screen;
    screen.setAppState(state.get());
    // XRP is the starting asset. 1.0000001 XRP is finer than one drop and fails, while a comma is
    // taken as the decimal separator.
    EXPECT_FALSE(screen.sendToken());
    screen.flow()->setRecipient(QString::fromLatin1(recipient));
    screen.flow()->setAmountInput(QStringLiteral("1.0000001"));
    EXPECT_FALSE(screen.formValid());
    screen.flow()->setAmountInput(QStringLiteral("1,5"));
    EXPECT_TRUE(screen.formValid());
    screen.setSendToken(true);
    // For RLUSD, surrounding spaces are trimmed and a comma still reads as the decimal point. A
    // valid amount carries no problem text.
    screen.flow()->setAmountInput(QStringLiteral(" 2,50 "));
    EXPECT_TRUE(screen.formValid());
    EXPECT_TRUE(screen.amountProblem().isEmpty());
    screen.flow()->setAmountInput(QStringLiteral("0"));
    EXPECT_FALSE(screen.formValid());
    EXPECT_TRUE(screen.amountProblem().isEmpty()); // no word for what is no amount at all
    // Eighteen significant digits are more than the form accepts for the token. The form is
    // invalid and, unlike zero, an explanation is given.
    screen.flow()->setAmountInput(QStringLiteral("12345678901234567.1"));
    EXPECT_FALSE(screen.formValid());
    EXPECT_FALSE(screen.amountProblem().isEmpty());
}

TEST_F(XRPLScreenTest, EstimateShowsTheLedgerFeeAndAnActivation)
{
    // With the recipient unknown, 0.5 XRP is refused before a send is prepared, because a first
    // payment must cover the 1 XRP base reserve. 2 XRP then passes and marks the recipient as
    // activated.
    recipientKnown = false;
    XRPLScreenController screen;
    screen.setAppState(state.get());
    screen.flow()->setRecipient(QString::fromLatin1(recipient));
    screen.flow()->setAmountInput(QStringLiteral("0.5"));
    await(screen.estimateAsync());
    EXPECT_FALSE(screen.prepared());
    EXPECT_EQ(screen.flow()->errorMessageQml().toStdString(),
              "This account doesn't exist yet \xE2\x80\x94 the first payment must be at least 1 XRP (base reserve).");
    screen.flow()->setAmountInput(QStringLiteral("2"));
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.prepared());
    const Confirmation shown = screen.confirmation().value_or(Confirmation());
    EXPECT_EQ(shown.amount, "2 XRP");
    EXPECT_EQ(shown.network, "XRPL Testnet");
    // The fee row shows 12 drops as 0.000012 XRP, the figure the overview caption also states.
    EXPECT_EQ(shown.fee, "0.000012 XRP");
    EXPECT_TRUE(screen.activatesRecipient());
    EXPECT_FALSE(screen.flow()->errorMessage().has_value());
    EXPECT_FALSE(screen.busy());
}

// An estimate's failure spoke of an XRP amount; choosing RLUSD starts without it.
TEST_F(XRPLScreenTest, ChoosingTheOtherAssetClearsTheEstimatesError)
{
    // An unknown recipient and 0.5 XRP give the estimate an error, and either change of asset then
    // clears it.
    recipientKnown = false;
    XRPLScreenController screen;
    screen.setAppState(state.get());
    screen.flow()->setRecipient(QString::fromLatin1(recipient));
    screen.flow()->setAmountInput(QStringLiteral("0.5"));
    ASSERT_TRUE(screen.formValid());
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.flow()->errorMessage().has_value());
    screen.setSendToken(true);
    EXPECT_FALSE(screen.flow()->errorMessage().has_value());
    screen.setSendToken(false);
    EXPECT_FALSE(screen.flow()->errorMessage().has_value());
}

TEST_F(XRPLScreenTest, ANetworkSwitchDropsThePreparedSend)
{
    XRPLScreenController screen;
    screen.setAppState(state.get());
    screen.flow()->setRecipient(QString::fromLatin1(recipient));
    screen.flow()->setAmountInput(QStringLiteral("2"));
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.prepared());
    EXPECT_EQ(screen.prepared()->recipient, recipient);
    // Switching to mainnet drops the send prepared on testnet together with its confirmation.
    await(state->chain<xrpl::Network>().switchTo(xrpl::Network::mainnet));
    EXPECT_FALSE(screen.prepared());
    EXPECT_FALSE(screen.confirmation().has_value());
}

TEST_F(XRPLScreenTest, WrongPasswordForTheTrustLineKeepsThePanelOpen)
{
    XRPLScreenController screen;
    screen.setAppState(state.get());
    // The panel is opened first so the test can see that it stays open after the failure.
    screen.setShowTrustline(true);
    int used = 0;
    // Counts trustlinePasswordUsed emissions. A wrong password must emit none.
    QObject::connect(&screen, &XRPLScreenController::trustlinePasswordUsed, [&] { ++used; });
    await(screen.createTrustlineAsync(SecureString("wrong")));
    EXPECT_EQ(screen.flow()->errorMessageQml(), "Incorrect password.");
    EXPECT_TRUE(screen.showTrustline());
    EXPECT_FALSE(screen.busy());
    EXPECT_EQ(used, 0);
}

TEST_F(XRPLScreenTest, ScreenShowsTheTotalWithoutBalancesAndTheFormsBalanceLine)
{
    // Without a refresh no balances are known. XRP reads 0, RLUSD reads no trustline, and the
    // spendable line, trust-line panel and not-funded note are all hidden.
    ASSERT_TRUE(load("XRPLView"));
    settle();
    EXPECT_EQ(text("chainTitle"), "XRP Ledger");
    EXPECT_EQ(text("chainBadge"), "TESTNET");
    EXPECT_EQ(text("xrpBalance"), "0");
    EXPECT_EQ(text("rlusdBalance"), "no trustline");
    EXPECT_FALSE(shown("spendableLine"));
    EXPECT_FALSE(shown("trustlinePanel"));
    EXPECT_FALSE(shown("notFundedNote"));
    screenshot(QStringLiteral("xrpl-overview.png"));
    // The form opens on XRP with a spendable balance line. Picking the RLUSD segment moves the
    // picker to index 1 and the unit to RLUSD.
    ASSERT_TRUE(click("sendButton"));
    settle();
    EXPECT_EQ(text("balanceLine"), "Spendable: 0 XRP");
    EXPECT_EQ(text("amountUnit"), "XRP");
    EXPECT_EQ(find("assetPicker")->property("label").toString(), "Asset");
    ASSERT_TRUE(click("segment_RLUSD"));
    settle();
    EXPECT_EQ(text("amountUnit"), "RLUSD");
    EXPECT_EQ(find("assetPicker")->property("selectedIndex").toInt(), 1);
    screenshot(QStringLiteral("xrpl-send.png"));
}

TEST_F(XRPLScreenTest, FundedAccountWithoutTrustLineShowsSpendableAndThePanel)
{
    // Refreshing first loads the 20 XRP account with one owned object. 1 XRP base plus 0.2 XRP for
    // the object leaves 18.8 spendable, and with no trust line the panel appears folded.
    await(state->chain<xrpl::Network>().refresh());
    ASSERT_TRUE(load("XRPLView"));
    settle();
    EXPECT_EQ(text("xrpBalance"), "20");
    EXPECT_EQ(text("spendableLine"), "Spendable: 18.8 XRP (1.2 locked as reserve)");
    EXPECT_TRUE(shown("trustlinePanel"));
    EXPECT_EQ(text("trustlineTitle"), "Enable RLUSD (create trustline)");
    EXPECT_FALSE(shown("trustlinePasswordField"));
    screenshot(QStringLiteral("xrpl-funded.png"));
    // A press on the title opens the panel; the password is needed before "Enable".
    ASSERT_TRUE(click("trustlineDisclosure"));
    settle();
    ASSERT_TRUE(shown("trustlinePasswordField"));
    // Enable stays disabled until the password field holds text.
    EXPECT_FALSE(find("enableButton")->isEnabled());
    find("trustlinePasswordField")->setProperty("text", "a password");
    settle();
    EXPECT_TRUE(find("enableButton")->isEnabled());
    screenshot(QStringLiteral("xrpl-trustline.png"));
}

// What the overview and the form show of the balances, and when the panel and "Enable" are
// offered, are the controller's.
TEST_F(XRPLScreenTest, BalanceTextsThePanelAndEnableAreTheControllers)
{
    XRPLScreenController screen;
    screen.setAppState(state.get());
    // Before a refresh the XRP row has no note and no spendable figure, and the account is not yet
    // called unfunded.
    EXPECT_EQ(screen.assetRows()[0].amount, "0");
    EXPECT_EQ(screen.assetRows()[0].note, "");
    EXPECT_EQ(screen.assetRows()[1].amount, "no trustline");
    EXPECT_FALSE(screen.notFunded());
    EXPECT_FALSE(screen.trustlinePanelShown());
    EXPECT_EQ(screen.balanceLine(), "Spendable: 0 XRP");

    // After the refresh the row shows 20 XRP with its reserve note. The form's line gives the
    // spendable part without the reserve wording.
    await(state->chain<xrpl::Network>().refresh());
    EXPECT_EQ(screen.assetRows()[0].amount, "20");
    EXPECT_EQ(state->chain<xrpl::Network>().balances()->drops, 20'000'000u);
    EXPECT_EQ(screen.assetRows()[0].note, "Spendable: 18.8 XRP (1.2 locked as reserve)");
    EXPECT_TRUE(screen.trustlinePanelShown());
    EXPECT_EQ(screen.balanceLine(), "Spendable: 18.8 XRP");
    screen.setSendToken(true);
    EXPECT_EQ(screen.balanceLine(), "Balance: 0 RLUSD");

    // enableAllowed follows whether a password has been typed, as reported through
    // setTrustlinePasswordTyped.
    EXPECT_FALSE(screen.enableAllowed());
    screen.setTrustlinePasswordTyped(true);
    EXPECT_TRUE(screen.enableAllowed());
    screen.setTrustlinePasswordTyped(false);
    EXPECT_FALSE(screen.enableAllowed());

    // Once the lines report RLUSD, the panel goes and both the RLUSD row and the token balance
    // line show 5.
    trustline = true;
    await(state->chain<xrpl::Network>().refresh());
    EXPECT_FALSE(screen.trustlinePanelShown());
    EXPECT_TRUE(screen.hasTrustline());
    EXPECT_EQ(screen.assetRows()[1].amount, "5");
    EXPECT_EQ(screen.balanceLine(), "Balance: 5 RLUSD");

    recipientKnown = false; // the ledger does not know the account
    await(state->chain<xrpl::Network>().refresh());
    // An unknown account is shown as not funded, with no reserve note and no trust-line panel.
    EXPECT_TRUE(screen.notFunded());
    EXPECT_EQ(screen.assetRows()[0].note, "");
    EXPECT_FALSE(screen.trustlinePanelShown());
}

// The trust-line panel goes away and leaves the overview as if it had never been there:
// once a refresh reports the trust line, and when a network switch empties the balances.
TEST_F(XRPLScreenTest, ThePanelLeavesNoGapWhenItGoes)
{
    ASSERT_TRUE(load("XRPLView"));
    settle();
    // Measures, after settling, the vertical distance in scene coordinates from the bottom of the
    // receive button to the top of the caption.
    const auto gap = [&] {
        settle();
        window->grabWindow(); // lays the window out as it is drawn
        QQuickItem* actions = find("receiveButton");
        QQuickItem* caption = find("caption");
        const double bottom = actions->mapToScene(QPointF(0, actions->height())).y();
        return caption->mapToScene(QPointF(0, 0)).y() - bottom;
    };
    const double without = gap();
    // Without the panel the gap is the layout's own spacing, 14 within half a unit.
    EXPECT_NEAR(without, 14, 0.5);

    await(state->chain<xrpl::Network>().refresh());
    ASSERT_TRUE(shown("trustlinePanel"));
    EXPECT_GT(gap(), without + 10);
    ASSERT_TRUE(click("trustlineDisclosure"));
    settle();
    ASSERT_TRUE(shown("trustlinePasswordField"));
    // The open panel's gap is kept so the test can check that folding the panel shrinks the gap.
    const double open = gap();
    // A trust line that went through folds the panel first; the refresh then reports it.
    ASSERT_TRUE(click("trustlineDisclosure"));
    EXPECT_LT(gap(), open);

    trustline = true;
    // The reported trust line hides the panel, and the gap returns exactly to its first value.
    await(state->chain<xrpl::Network>().refresh());
    EXPECT_FALSE(shown("trustlinePanel"));
    EXPECT_DOUBLE_EQ(gap(), without);

    // The panel is brought back first. A switch to mainnet then empties the balances and must hide
    // the panel with no leftover space.
    trustline = false;
    await(state->chain<xrpl::Network>().refresh());
    ASSERT_TRUE(shown("trustlinePanel"));
    await(state->chain<xrpl::Network>().switchTo(xrpl::Network::mainnet));
    EXPECT_FALSE(shown("trustlinePanel"));
    EXPECT_DOUBLE_EQ(gap(), without);
}

// What the screen says of the reserves and the fee, worded from the ledger's figures the
// service counts with.
TEST(XRPLScreenFacts, TheReservesAndTheFeeAreTheServicesFigures)
{
    // The captions are static and need no state. Their figures of 1 XRP base reserve, 0.2 XRP per
    // trust line and a 12-drop fee are the ones the earlier tests see in the spendable and fee
    // texts.
    EXPECT_EQ(
        XRPLScreenController::receiveCaption(),
        QStringLiteral("First deposit must be \u2265 1 XRP (activates the account). RLUSD requires the trustline."));
    EXPECT_EQ(XRPLScreenController::overviewCaption(),
              QStringLiteral("secp256k1 at m/44'/144'/0'/0/0 from your existing recovery phrase. Fees are ~12 drops "
                             "(0.000012 XRP)."));
    EXPECT_EQ(XRPLScreenController::notFundedLine(),
              QStringLiteral("Account not funded yet \u2014 the first deposit must be at least 1 XRP."));
    EXPECT_EQ(XRPLScreenController::trustlineTitle(), QStringLiteral("Enable RLUSD (create trustline)"));
    EXPECT_EQ(XRPLScreenController::trustlineCaption(),
              QStringLiteral("A one-time transaction that lets this account hold RLUSD. Locks 0.2 XRP of reserve."));
    EXPECT_EQ(XRPLScreenController::activationLine(),
              QStringLiteral("The recipient account doesn't exist yet \u2014 1 XRP of the amount becomes its locked "
                             "base reserve."));
}

} // namespace
} // namespace tarnwell::testing
