/*
 * Tests the Tron screen's controller and its QML view over ChainScreenTest's fake server. The
 * fixture seals the test phrase into the Tron service and answers the account and
 * contract-simulation calls on the Nile paths, so each controller a test makes estimates against
 * those answers. The first three tests drive the form, the estimate and the broadcast on the
 * controller directly. The last loads TronView and reads its rows and send form.
 */
#include "App/ChainServerFixture.h"
#include "App/TronScreenController.h"

namespace tarnwell::testing {
namespace {

// The fake account answer returns this address, so it is the recipient the tests type in.
constexpr const char* recipient = "TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC";

class TronScreenTest : public ChainScreenTest {
protected:
    TronScreenTest()
    {
        state->tronService()->configure(screenPhrase);
        // The recipient exists; the USDT simulation reports no energy figure.
        server.on("POST", "/tron/nile/wallet/getaccount", [](const FakeHttpServer::Request&) {
            return json({{"address", recipient}, {"balance", 1}});
        });
        server.on("POST", "/tron/nile/wallet/triggerconstantcontract",
                  [](const FakeHttpServer::Request&) { return json({{"result", {{"result", true}}}}); });
    }
};

TEST_F(TronScreenTest, StartsWithUSDTChosenAndChecksTheForm)
{
    TronScreenController screen;
    EXPECT_TRUE(screen.sendUSDT());
    screen.setRecipient(QStringLiteral("T-not"));
    EXPECT_TRUE(screen.recipientInvalid());
    screen.setRecipient(QString::fromLatin1(recipient));
    EXPECT_FALSE(screen.recipientInvalid());
    // An amount with seven decimal places leaves the form invalid, and so does a zero amount. A
    // plain 25 with a valid recipient makes it valid.
    screen.setAmountInput(QStringLiteral("1.0000001"));
    EXPECT_FALSE(screen.formValid());
    screen.setAmountInput(QStringLiteral("0"));
    EXPECT_FALSE(screen.formValid());
    screen.setAmountInput(QStringLiteral("25"));
    EXPECT_TRUE(screen.formValid());
}

TEST_F(TronScreenTest, EstimatesShowTheBurnAsAnUpperBoundAndWarnWithoutTRX)
{
    TronScreenController screen;
    screen.setRecipient(QString::fromLatin1(recipient));
    screen.setAmountInput(QStringLiteral("25"));
    // await waits for the asynchronous estimate to finish, so prepared() and preparedQml() hold
    // its result on the next lines.
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.prepared().has_value());
    auto shown = screen.preparedQml().toMap();
    EXPECT_EQ(shown["amount"].toString(), "25 USDT");
    EXPECT_EQ(shown["network"].toString(), "Tron Nile");
    EXPECT_EQ(shown["fee"].toString(), QString::fromUtf8("\u2264 54.95 TRX (burned)"));
    EXPECT_TRUE(screen.trxWarning()); // no balances known: 0 TRX
    EXPECT_FALSE(screen.estimating());

    // Going back from the confirmation and switching the asset to TRX leads to a second estimate.
    // That one shows a smaller fee bound and no missing-TRX warning.
    screen.backFromConfirm();
    screen.setSendUSDT(false);
    await(screen.estimateAsync());
    shown = screen.preparedQml().toMap();
    EXPECT_EQ(shown["amount"].toString(), "25 TRX");
    EXPECT_EQ(shown["fee"].toString(), QString::fromUtf8("\u2264 0.3 TRX (burned)"));
    EXPECT_FALSE(screen.trxWarning());
}

TEST_F(TronScreenTest, WrongPasswordKeepsTheConfirmation)
{
    TronScreenController screen;
    screen.setRecipient(QString::fromLatin1(recipient));
    screen.setAmountInput(QStringLiteral("1"));
    await(screen.estimateAsync());
    ASSERT_TRUE(screen.prepared().has_value());
    // A wrong password fails the broadcast without leaving the confirmation: the error reads
    // "Incorrect password.", the prepared transfer stays for another try, sending is false again
    // and there is no sent result.
    await(screen.broadcastAsync(SecureString("wrong")));
    EXPECT_EQ(screen.errorMessageQml().toString(), "Incorrect password.");
    EXPECT_TRUE(screen.prepared().has_value());
    EXPECT_FALSE(screen.sending());
    EXPECT_FALSE(screen.sentResultQml().isValid());
}

TEST_F(TronScreenTest, ScreenShowsBothRowsAndTheNileBadge)
{
    auto screen = load(QStringLiteral("import Tarnwell\nTronView {}"));
    ASSERT_TRUE(screen.root);
    settle();
    EXPECT_EQ(screen.text("chainTitle"), "Tron");
    EXPECT_EQ(screen.text("chainBadge"), QString::fromUtf8("NILE \u00B7 test"));
    EXPECT_TRUE(screen.shown("usdtBalance"));
    EXPECT_EQ(screen.text("usdtBalance"), "0");
    EXPECT_EQ(screen.text("trxBalance"), "0 TRX");
    screen.grab(QStringLiteral("/tmp/tron-overview.png"));
    // The clicked signal is invoked directly rather than by a mouse press, and settle lets the
    // send form appear. For Tron the form shows the asset picker with USDT chosen.
    QMetaObject::invokeMethod(screen.find("sendButton"), "clicked");
    settle();
    EXPECT_TRUE(screen.shown("assetPicker"));
    EXPECT_EQ(screen.text("amountUnit"), "USDT");
    EXPECT_EQ(screen.text("balanceLine"), "Balance: 0 USDT");
    screen.grab(QStringLiteral("/tmp/tron-send.png"));
}

} // namespace
} // namespace tarnwell::testing
