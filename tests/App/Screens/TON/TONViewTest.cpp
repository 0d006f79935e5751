#include "App/Screens/Chains/ChainScreenFixture.h"
#include "App/Screens/TON/TONScreenController.h"

namespace tarnwell::testing {
namespace {

class TONViewTest : public ChainScreenTest {
protected:
    TONViewTest() { makeState(); }
};

TEST_F(TONViewTest, OverviewOnTheTestNetworkShowsTheTONRowOnly)
{
    auto screen = load("TONView");
    ASSERT_TRUE(screen.root);
    settle();
    EXPECT_EQ(screen.text("chainTitle"), "TON");
    EXPECT_EQ(screen.text("chainBadge"), "TESTNET");
    EXPECT_EQ(screen.text("tonBalance"), "0 TON");
    EXPECT_FALSE(screen.shown("usdtBalance"));
    EXPECT_FALSE(screen.shown("deployNote"));
    EXPECT_TRUE(screen.text("caption").startsWith("ed25519 (wallet v4R2) from your existing recovery phrase"));
    screen.grab(QStringLiteral("ton-overview.png"));
}

TEST_F(TONViewTest, SendFormMarksABadRecipientAndShowsTheBalanceLine)
{
    auto screen = load("TONView");
    ASSERT_TRUE(screen.root);
    auto* controller = screen.root->findChild<QObject*>();
    ASSERT_TRUE(controller);
    QMetaObject::invokeMethod(screen.find("sendButton"), "clicked");
    settle();
    ASSERT_TRUE(screen.find("recipientField"));
    screen.find("recipientField")->setProperty("text", "nope");
    settle();
    EXPECT_TRUE(screen.shown("recipientError"));
    EXPECT_EQ(screen.text("recipientError"), "Not a valid TON address");
    EXPECT_EQ(screen.text("balanceLine"), "Balance: 0 TON");
    EXPECT_EQ(screen.text("amountUnit"), "TON");
    EXPECT_FALSE(screen.find("reviewButton")->isEnabled());
    EXPECT_FALSE(screen.shown("assetPicker"));
    screen.grab(QStringLiteral("ton-send.png"));
}

// The shared segmented pickers, labelled; USDT carried over to the test network keeps its
// picker, so TON can be chosen again.
TEST_F(TONViewTest, PickersAreLabelledAndUSDTOnTheTestNetworkHasAWayBack)
{
    auto screen = load("TONView");
    ASSERT_TRUE(screen.root);
    EXPECT_EQ(screen.find("networkPicker")->property("label").toString(), "Network");
    auto* controller = screen.root->findChild<TONScreenController*>();
    ASSERT_TRUE(controller);
    controller->setSendToken(true);
    QMetaObject::invokeMethod(screen.find("sendButton"), "clicked");
    settle();
    ASSERT_TRUE(screen.shown("assetPicker"));
    EXPECT_EQ(screen.find("assetPicker")->property("label").toString(), "Asset");
    EXPECT_EQ(screen.text("amountUnit"), "USDT");
    QMetaObject::invokeMethod(screen.find("segment_TON"), "clicked");
    settle();
    EXPECT_FALSE(controller->sendToken());
    EXPECT_EQ(screen.text("amountUnit"), "TON");
    EXPECT_FALSE(screen.shown("assetPicker")); // TON alone on the test network
}

// Receive mode spans the sheet, so what it shows is centred.
TEST_F(TONViewTest, ReceiveModeSpansTheSheet)
{
    auto screen = load("TONView");
    ASSERT_TRUE(screen.root);
    QMetaObject::invokeMethod(screen.find("receiveButton"), "clicked");
    auto* column = screen.find("receiveColumn");
    ASSERT_TRUE(column);
    EXPECT_TRUE(waitUntil([&] { return column->width() == 422; })) << column->width();
    auto* back = screen.find("receiveBack");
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
        state->tonService()->configure(screenPhrase);
        toncenter.serveWallet("3000000000", "active", 1);
    }
};

TEST_F(TONViewFlowTest, ReviewShowsTheConfirmationAndAWrongPasswordStaysTyped)
{
    auto screen = load("TONView");
    ASSERT_TRUE(screen.root);
    QMetaObject::invokeMethod(screen.find("sendButton"), "clicked");
    settle();
    screen.find("recipientField")->setProperty("text", "UQA6ZTB4qESQBbgVjEyGANi1zQ1Vpg6plsP-yBa8RkreWSOn");
    screen.find("amountField")->setProperty("text", "1");
    settle();
    ASSERT_TRUE(screen.find("reviewButton")->isEnabled());
    QMetaObject::invokeMethod(screen.find("reviewButton"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return screen.shown("confirmFee"); }));
    EXPECT_EQ(screen.text("confirmAmount"), "1 TON");
    EXPECT_EQ(screen.text("confirmNetwork"), "TON Testnet");
    EXPECT_EQ(screen.text("confirmFee"), QString::fromUtf8("\u2248 0.005 TON"));
    EXPECT_FALSE(screen.find("signButton")->isEnabled());
    screen.find("passwordField")->setProperty("text", "wrong");
    settle();
    QMetaObject::invokeMethod(screen.find("signButton"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return screen.shown("confirmError"); }));
    EXPECT_EQ(screen.text("confirmError"), "Incorrect password.");
    EXPECT_EQ(screen.text("passwordField"), "wrong");
    screen.grab(QStringLiteral("ton-confirm.png"));
    QMetaObject::invokeMethod(screen.find("confirmBack"), "clicked");
    settle();
    EXPECT_TRUE(screen.shown("formError")); // the failure stays in the form until "Review"
}

} // namespace
} // namespace tarnwell::testing
