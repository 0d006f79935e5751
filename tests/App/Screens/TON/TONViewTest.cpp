/*
 * Loads the QML "TONView" in a window and checks what it shows: the overview on the test network,
 * the send form's marks and labels, the receive layout, and one path through review and a refused
 * password. Items are found by object name, and settle or waitUntil lets bindings and the
 * controller's work finish before each check. TONViewTest leaves the TON service unconfigured, so
 * balances read zero; TONViewFlowTest configures it from the test phrase and serves a funded
 * active wallet, so a review can reach the confirmation.
 */
#include "App/Screens/Chains/ChainScreenFixture.h"
#include "App/Screens/TON/TONScreenController.h"

namespace tarnwell::testing {
namespace {

class TONViewTest : public ChainScreenTest {
protected:
    // Builds the state only: no wallet is configured and nothing is served.
    TONViewTest() { makeState(); }
};

TEST_F(TONViewTest, OverviewOnTheTestNetworkShowsTheTONRowOnly)
{
    ASSERT_TRUE(load("TONView"));
    // settle lets the view's first bindings run before the texts are read.
    settle();
    EXPECT_EQ(text("chainTitle"), "TON");
    EXPECT_EQ(text("chainBadge"), "TESTNET");
    EXPECT_EQ(text("tonBalance"), "0 TON");
    EXPECT_FALSE(shown("usdtBalance"));
    EXPECT_FALSE(shown("deployNote"));
    EXPECT_TRUE(text("caption").startsWith("ed25519 (wallet v4R2) from your existing recovery phrase"));
    screenshot(QStringLiteral("ton-overview.png"));
}

TEST_F(TONViewTest, SendFormMarksABadRecipientAndShowsTheBalanceLine)
{
    ASSERT_TRUE(load("TONView"));
    auto* controller = screen->findChild<QObject*>();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(click("sendButton"));
    settle();
    ASSERT_TRUE(find("recipientField"));
    // Writes the field's text directly, and settle lets the controller mark it.
    find("recipientField")->setProperty("text", "nope");
    settle();
    EXPECT_TRUE(shown("recipientError"));
    EXPECT_EQ(text("recipientError"), "Not a valid TON address");
    EXPECT_EQ(text("balanceLine"), "Balance: 0 TON");
    EXPECT_EQ(text("amountUnit"), "TON");
    EXPECT_FALSE(find("reviewButton")->isEnabled());
    EXPECT_FALSE(shown("assetPicker"));
    screenshot(QStringLiteral("ton-send.png"));
}

// The shared segmented pickers, labelled; USDT carried over to the test network keeps its
// picker, so TON can be chosen again.
TEST_F(TONViewTest, PickersAreLabelledAndUSDTOnTheTestNetworkHasAWayBack)
{
    ASSERT_TRUE(load("TONView"));
    EXPECT_EQ(find("networkPicker")->property("label").toString(), "Network");
    auto* controller = screen->findChild<TONScreenController*>();
    ASSERT_TRUE(controller);
    // USDT is chosen on the controller before the form opens, so the picker must show on the test
    // network.
    controller->setSendToken(true);
    ASSERT_TRUE(click("sendButton"));
    settle();
    ASSERT_TRUE(shown("assetPicker"));
    EXPECT_EQ(find("assetPicker")->property("label").toString(), "Asset");
    EXPECT_EQ(text("amountUnit"), "USDT");
    ASSERT_TRUE(click("segment_TON"));
    settle();
    EXPECT_FALSE(controller->sendToken());
    EXPECT_EQ(text("amountUnit"), "TON");
    // Once TON is picked, the picker hides again.
    EXPECT_FALSE(shown("assetPicker")); // TON alone on the test network
}

// Receive mode spans the sheet, so what it shows is centred.
TEST_F(TONViewTest, ReceiveModeSpansTheSheet)
{
    ASSERT_TRUE(load("TONView"));
    ASSERT_TRUE(click("receiveButton"));
    auto* column = find("receiveColumn");
    ASSERT_TRUE(column);
    // The column reaches its width only after the mode change, so the test polls, then checks the
    // back button's horizontal centre in scene coordinates.
    EXPECT_TRUE(waitUntil([&] { return column->width() == 422; })) << column->width();
    auto* back = find("receiveBack");
    EXPECT_NEAR(back->mapToScene(QPointF(back->width() / 2, 0)).x(), 235, 1);
}

} // namespace
} // namespace tarnwell::testing

namespace tarnwell::testing {
namespace {

class TONViewFlowTest : public ChainScreenTest {
protected:
    TONViewFlowTest()
    {
        makeState();
        // Configures the TON service from the test phrase and serves an active wallet, so a review
        // can reach the confirmation.
        state->tonService()->configure(testPhrase);
        toncenter.serveWallet("3000000000", "active", 1);
    }
};

TEST_F(TONViewFlowTest, ReviewShowsTheConfirmationAndAWrongPasswordStaysTyped)
{
    ASSERT_TRUE(load("TONView"));
    ASSERT_TRUE(click("sendButton"));
    settle();
    find("recipientField")->setProperty("text", "UQA6ZTB4qESQBbgVjEyGANi1zQ1Vpg6plsP-yBa8RkreWSOn");
    find("amountField")->setProperty("text", "1");
    settle();
    ASSERT_TRUE(find("reviewButton")->isEnabled());
    ASSERT_TRUE(click("reviewButton"));
    // The confirmation is built on "Review": until then its pieces are not there to look for.
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* fee = findNamed(window, QStringLiteral("confirmFee"));
        return fee && fee->isVisible();
    }));
    EXPECT_EQ(text("confirmAmount"), "1 TON");
    EXPECT_EQ(text("confirmNetwork"), "TON Testnet");
    EXPECT_EQ(text("confirmFee"), QString::fromUtf8("\u2248 0.005 TON"));
    EXPECT_FALSE(find("signButton")->isEnabled());
    // The wrong password must be refused, and the field must keep what was typed.
    find("passwordField")->setProperty("text", "wrong");
    settle();
    ASSERT_TRUE(click("signButton"));
    ASSERT_TRUE(waitUntil([&] { return shown("confirmError"); }));
    EXPECT_EQ(text("confirmError"), "Incorrect password.");
    EXPECT_EQ(text("passwordField"), "wrong");
    screenshot(QStringLiteral("ton-confirm.png"));
    ASSERT_TRUE(click("confirmBack"));
    settle();
    EXPECT_TRUE(shown("formError")); // the failure stays in the form until "Review"
}

} // namespace
} // namespace tarnwell::testing
