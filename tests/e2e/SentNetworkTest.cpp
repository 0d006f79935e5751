// A send on the XRP Ledger held at the server while the person looks elsewhere: Escape does
// not close the sheet under it, and after Back, a network switch and Send again, its sent
// view still names and links the network the send went to.

#include "e2e/E2eFixture.h"

#include "Services/XRPLService.h"
#include "fakes/FakeRippled.h"
#include "fakes/Gate.h"
#include "fakes/TestnetAnswers.h"

#include <nlohmann/json.hpp>

namespace tarnwell::testing {
namespace {

constexpr const char* recipient = "rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe";

class SentNetworkTest : public E2eTest {
protected:
    SentNetworkTest()
    {
        chainBases["/xrpl"] = rippled.url();
        rippled.reply("fee", xrplFeeAnswer());
        rippled.reply("account_info", xrplAccountAnswer());
        rippled.answer("submit", [this](const nlohmann::json&) {
            submits.pass();
            return FakeRippled::json({{"result", {{"engine_result", "tesSUCCESS"}}}});
        });
        rippled.otherwise([](const nlohmann::json&) { return FakeRippled::json(FakeRippled::linesAnswer()); });
    }
    // A held answer never outlives the test.
    ~SentNetworkTest() override { submits.open(); }

    FakeRippled rippled;
    Gate submits;
};

TEST_F(SentNetworkTest, AHeldSendKeepsItsSheetAndItsNetwork)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    openChainScreen(*app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));
    ASSERT_TRUE(waitUntil([&] { return app->state().chain<xrpl::Network>().address().has_value(); }));
    EXPECT_EQ(app->text(QStringLiteral("chainBadge")), QStringLiteral("TESTNET"));

    app->click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("recipientField")); }));
    app->type(QStringLiteral("recipientField"), QString::fromLatin1(recipient));
    app->type(QStringLiteral("amountField"), QStringLiteral("2"));
    ASSERT_TRUE(waitUntil([&] { return app->find(QStringLiteral("reviewButton"))->isEnabled(); }));
    app->click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("signButton")); }))
        << app->visibleTexts().join(" | ").toStdString();
    app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));

    submits.hold();
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(waitUntil([&] { return submits.arrived() > 0; }));
    // Escape while the send is under way leaves the sheet where it is.
    app->key(Qt::Key_Escape);
    app->settle();
    app->settle();
    EXPECT_TRUE(app->shows(QStringLiteral("xrplView")));
    app->screenshot(QStringLiteral("xrpl-held-send-escape"));

    // Back to the overview, the main network chosen, Send opened again.
    app->click(QStringLiteral("confirmBack"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("formBack")); }));
    app->click(QStringLiteral("formBack"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendButton")); }));
    app->click(QStringLiteral("segment_XRP Ledger"));
    ASSERT_TRUE(waitUntil([&] { return app->text(QStringLiteral("chainBadge")) == QStringLiteral("MAINNET"); }));
    app->click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("recipientField")); }));

    submits.open();
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sentView")); }))
        << app->visibleTexts().join(" | ").toStdString();
    const QString hash = app->text(QStringLiteral("sentIdentifier"));
    ASSERT_FALSE(hash.isEmpty());
    EXPECT_EQ(app->text(QStringLiteral("chainBadge")), QStringLiteral("TESTNET"));
    EXPECT_EQ(app->find(QStringLiteral("chainScreenFrame"))->property("linkURL").toString().toStdString(),
              xrpl::Network(xrpl::Network::testnet).explorerTxURL(hash.toStdString()).value_or("?"));
    app->screenshot(QStringLiteral("xrpl-sent-on-testnet"));

    // Nothing under way any more: Escape closes the sheet.
    ASSERT_TRUE(waitUntil([&] {
        return !app->find(QStringLiteral("chainScreenFrame"))
                    ->property("controller")
                    .value<QObject*>()
                    ->property("flow")
                    .value<QObject*>()
                    ->property("sending")
                    .toBool();
    }));
    app->key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("xrplView")); }));
}

} // namespace
} // namespace tarnwell::testing
