// The control a person just pressed stays where it is, however long the message the press
// brings: the EVM form's gas error, a chain screen's lines of more than one, the line that says
// "Review" waits for a send, and a wrong password on Settings' Reveal, which scrolls nothing.

#include "e2e/ControlPlaces.h"
#include "e2e/E2eFixture.h"

#include "Services/XRPLService.h"
#include "fakes/FakeRippled.h"
#include "fakes/Gate.h"
#include "fakes/TestnetAnswers.h"
#include "interop/evm/AnvilNode.h"

#include <nlohmann/json.hpp>

#include <atomic>

namespace tarnwell::testing {
namespace {

constexpr const char* friendAddress = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";
constexpr const char* xrplFriend = "rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe";
// A refusal the ledger words at length.
constexpr const char* longRefusal =
    "Destination does not exist. Too little XRP sent to create it: send at least the account reserve.";

class ControlsStayTest : public E2eTest {
protected:
    // The message of more than one line: what the test is about.
    static void expectLines(WalletWindow& app, const QString& error, int atLeast)
    {
        EXPECT_GE(app.lines(error).size(), atLeast) << app.text(error).toStdString();
    }
};

TEST_F(ControlsStayTest, TheGasErrorLeavesReviewWhereItWasPressed)
{
    auto app = startOnTheEvmNode();

    app->click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendForm")); }));
    app->choose(QStringLiteral("assetPicker"), QStringLiteral("ETH \u2014 Ether"));
    app->type(QStringLiteral("recipientField"), QString::fromLatin1(friendAddress));
    app->click(QStringLiteral("maxButton")); // the whole balance leaves nothing for gas
    ASSERT_TRUE(waitUntil([&] { return app->find(QStringLiteral("reviewButton"))->isEnabled(); }));
    ASSERT_NO_FATAL_FAILURE(expectInPlace(
        *app, {{QStringLiteral("cancelButton"), QStringLiteral("reviewButton"), QStringLiteral("amountField")},
               QStringLiteral("reviewButton"),
               QStringLiteral("sendFormError"),
               {},
               "the gas error appeared"}));
    EXPECT_TRUE(
        app->text(QStringLiteral("sendFormError")).startsWith("Not enough of the chain's native coin to pay gas"))
        << app->text(QStringLiteral("sendFormError")).toStdString();
    expectLines(*app, QStringLiteral("sendFormError"), 3);
    app->screenshot(QStringLiteral("send-gas-error-in-place"));
    closeSheet(*app, QStringLiteral("cancelButton"));
}

class ChainControlsStayTest : public ControlsStayTest {
protected:
    ChainControlsStayTest()
    {
        chainBases["/xrpl"] = rippled.url();
        rippled.reply("fee", xrplFeeAnswer());
        rippled.answer("account_info", [this](const nlohmann::json& params) {
            if (params.value("account", "") == xrplFriend && recipientUnreadable)
                return FakeHttpServer::Reply{.body = "<html>Service Unavailable</html>"};
            return FakeRippled::json(xrplAccountAnswer());
        });
        rippled.answer("submit", [this](const nlohmann::json&) {
            submissions.pass();
            return FakeRippled::json(
                {{"result", {{"engine_result", "tecNO_DST_INSUF_XRP"}, {"engine_result_message", longRefusal}}}});
        });
        rippled.answer("tx", [](const nlohmann::json&) {
            return FakeRippled::json({{"result", {{"error", "txnNotFound"}, {"status", "error"}}}});
        });
        rippled.otherwise([](const nlohmann::json&) { return FakeRippled::json(FakeRippled::linesAnswer()); });
    }

    FakeRippled rippled;
    Gate submissions;
    std::atomic<bool> recipientUnreadable = true;
};

// Review's and Sign & send's messages of two lines; then a held send, whose line under "Review"
// on the form neither moves it as it shows nor as it goes with the send's end.
TEST_F(ChainControlsStayTest, ChainScreensLinesOfMoreThanOneMoveNoButton)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    ASSERT_TRUE(waitUntil([&] { return app->state().chain<xrpl::Network>().address().has_value(); }));
    openChainScreen(*app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));

    ASSERT_NO_FATAL_FAILURE(fillSendForm(*app, QString::fromLatin1(xrplFriend), QStringLiteral("2")));
    const QStringList formButtons{QStringLiteral("formBack"), QStringLiteral("reviewButton")};
    const Places form = places(*app, formButtons);
    ASSERT_NO_FATAL_FAILURE(expectInPlace(
        *app, {formButtons, QStringLiteral("reviewButton"), QStringLiteral("formError"), {}, "the review failed"}));
    expectLines(*app, QStringLiteral("formError"), 2);
    app->screenshot(QStringLiteral("xrpl-review-failed-long"));

    recipientUnreadable = false;
    app->click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("signButton")); }))
        << app->visibleTexts().join(" | ").toStdString();
    app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
    ASSERT_NO_FATAL_FAILURE(expectInPlace(*app, {{QStringLiteral("confirmBack"), QStringLiteral("signButton")},
                                                 QStringLiteral("signButton"),
                                                 QStringLiteral("confirmError"),
                                                 QStringLiteral("Network error: ") + QString::fromLatin1(longRefusal),
                                                 "the ledger refused the send"}));
    expectLines(*app, QStringLiteral("confirmError"), 2);
    app->screenshot(QStringLiteral("xrpl-send-refused-long"));

    // The same send again, held by the ledger; back on the form "Review" waits, and says so.
    submissions.hold();
    app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
    const std::size_t before = submissions.arrived();
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(submissions.waitForArrivals(before + 1));
    app->click(QStringLiteral("confirmBack"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("reviewWaitLine")); }));
    expectUnmoved(form, places(*app, formButtons), "the line that Review waits showed");
    app->screenshot(QStringLiteral("xrpl-review-waits"));
    submissions.releaseOne();
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("reviewWaitLine")); }));
    expectUnmoved(form, places(*app, formButtons), "the send ended");
    closeSheet(*app, QStringLiteral("headerDone"));
}

// A wrong password on Reveal: the message shows in the line kept under the button, which the
// sheet brought into sight as the password was typed; the press scrolls nothing.
TEST_F(ControlsStayTest, AWrongPasswordOnRevealScrollsNothing)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    openSettings(*app);
    app->type(QStringLiteral("exportPasswordField"), QStringLiteral("not the password"));
    ASSERT_NO_FATAL_FAILURE(
        expectInPlace(*app, {{QStringLiteral("exportPasswordField"), QStringLiteral("revealButton")},
                             QStringLiteral("revealButton"),
                             QStringLiteral("exportError"),
                             QStringLiteral("Incorrect password."),
                             "the password was refused"}));
    QQuickItem* scroller = app->find(QStringLiteral("settingsScroller"));
    QQuickItem* error = app->find(QStringLiteral("exportError"));
    ASSERT_TRUE(scroller && error);
    const QRectF view = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
    EXPECT_TRUE(view.contains(error->mapRectToScene(QRectF(0, 0, error->width(), error->height()))))
        << "the message is out of sight";
    app->screenshot(QStringLiteral("settings-reveal-refused-in-place"));
    closeSheet(*app);
}

} // namespace
} // namespace tarnwell::testing
