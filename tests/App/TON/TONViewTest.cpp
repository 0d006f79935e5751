/*
 * Checks the TON screen on the test network through ChainScreenTest's load, which hands back a
 * screen whose root, text, shown, find and grab the tests read. One test checks the overview's
 * title, badge, balance and caption. The other opens the send form, gives it a bad recipient and
 * reads the form's messages.
 */
#include "App/ChainScreenFixture.h"

namespace tarnwell::testing {
namespace {

class TONViewTest : public ChainScreenTest {};

TEST_F(TONViewTest, OverviewOnTheTestNetworkShowsTheTONRowOnly)
{
    auto screen = load(QStringLiteral("import Tarnwell\nTONView {}"));
    ASSERT_TRUE(screen.root);
    settle();
    EXPECT_EQ(screen.text("chainTitle"), "TON");
    EXPECT_EQ(screen.text("chainBadge"), "TESTNET");
    EXPECT_EQ(screen.text("tonBalance"), "0 TON");
    EXPECT_FALSE(screen.shown("usdtBalance"));
    EXPECT_FALSE(screen.shown("deployNote"));
    EXPECT_TRUE(screen.text("caption").startsWith("ed25519 (wallet v4R2) from your existing recovery phrase"));
    screen.grab(QStringLiteral("/tmp/ton-overview.png"));
}

TEST_F(TONViewTest, SendFormMarksABadRecipientAndShowsTheBalanceLine)
{
    auto screen = load(QStringLiteral("import Tarnwell\nTONView {}"));
    ASSERT_TRUE(screen.root);
    // findChild with no name returns the first QObject below the root, so this only checks that
    // the screen built a child object.
    auto* controller = screen.root->findChild<QObject*>();
    ASSERT_TRUE(controller);
    QMetaObject::invokeMethod(screen.find("sendButton"), "clicked");
    settle();
    ASSERT_TRUE(screen.find("recipientField"));
    // Writing the property straight onto the field stands in for typing. settle then lets the
    // bindings that check the recipient run before the reads below.
    screen.find("recipientField")->setProperty("text", "nope");
    settle();
    EXPECT_TRUE(screen.shown("recipientError"));
    EXPECT_EQ(screen.text("recipientError"), "Not a valid TON address");
    EXPECT_EQ(screen.text("balanceLine"), "Balance: 0 TON");
    EXPECT_EQ(screen.text("amountUnit"), "TON");
    EXPECT_FALSE(screen.find("reviewButton")->isEnabled());
    EXPECT_FALSE(screen.shown("assetPicker"));
    screen.grab(QStringLiteral("/tmp/ton-send.png"));
}

} // namespace
} // namespace tarnwell::testing
