// The XRP Ledger screen in a real window: the trust-line panel enabled with the vault
// password goes away once the ledger reports the line, and leaves no gap behind; the same
// when a network switch hides it. "Send" and "Receive" share their row evenly.

#include "e2e/E2eFixture.h"

#include "Models/SendOutcomeUnknown.h"
#include "Services/XRPLService.h"
#include "fakes/FakeRippled.h"
#include "fakes/Gate.h"
#include "fakes/TestnetAnswers.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <string>

namespace tarnwell::testing {
namespace {

class XRPLScreenTest : public E2eTest {
protected:
    XRPLScreenTest()
    {
        chainBases["/xrpl"] = rippled.url();
        rippled.answer("account_info", [this](const nlohmann::json&) {
            if (!known) return FakeRippled::json({{"result", {{"status", "error"}, {"error", "actNotFound"}}}});
            return FakeRippled::json(xrplAccountAnswer());
        });
        rippled.addTrustLineOnSubmit(trustline);
    }

    // From the bottom of the actions to the top of the caption under them.
    static double gap(WalletWindow& app)
    {
        app.settle();
        QQuickItem* actions = app.find(QStringLiteral("receiveButton"));
        QQuickItem* caption = app.find(QStringLiteral("caption"));
        if (!actions || !caption) return -1;
        return caption->mapToScene(QPointF(0, 0)).y() - actions->mapToScene(QPointF(0, actions->height())).y();
    }

    FakeRippled rippled;
    std::atomic<bool> trustline = false;
    std::atomic<bool> known = true;
};

TEST_F(XRPLScreenTest, TheTrustLinePanelGoesAwayWithoutLeavingAGap)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    ASSERT_TRUE(waitUntil([&] { return app->state().chain<xrpl::Network>().address().has_value(); }));
    SheetTop top(*app);
    openChainScreen(*app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));
    top.expectCentredAtOpen();
    app->click(QStringLiteral("refreshButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("trustlinePanel")); }))
        << app->visibleTexts().join(" | ").toStdString();

    QQuickItem* send = app->find(QStringLiteral("sendButton"));
    QQuickItem* receive = app->find(QStringLiteral("receiveButton"));
    ASSERT_TRUE(send && receive);
    EXPECT_DOUBLE_EQ(send->width(), receive->width());

    app->click(QStringLiteral("trustlineDisclosure"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("trustlinePasswordField")); }));
    app->type(QStringLiteral("trustlinePasswordField"), QString::fromLatin1(e2ePassword));
    app->screenshot(QStringLiteral("xrpl-trustline-open"));
    top.expectKept("trust-line panel");
    app->click(QStringLiteral("enableButton"));
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("trustlinePanel")); }))
        << app->visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(trustline);
    EXPECT_DOUBLE_EQ(gap(*app), 14);
    top.expectKept("trust line enabled");
    app->screenshot(QStringLiteral("xrpl-trustline-done"));

    // Shown again, then hidden by a switch to a network where the account is unknown.
    trustline = false;
    app->click(QStringLiteral("refreshButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("trustlinePanel")); }));
    EXPECT_GT(gap(*app), 14);
    known = false;
    app->click(QStringLiteral("segment_XRP Ledger"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("notFundedNote")); }))
        << app->visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(app->shows(QStringLiteral("trustlinePanel")));
    EXPECT_DOUBLE_EQ(gap(*app), 14);
    app->screenshot(QStringLiteral("xrpl-after-switch"));
}

// A send whose submission is held while the person goes Back twice, then ends: refused by the
// ledger, or its answer lost and the ledger asked for its hash. Whatever the screen shows by
// then, the send comes back with its outcome, and while it runs "Review" waits.
class XRPLLostSendTest : public E2eTest {
protected:
    enum class End { refused, lostThenFound, lostNotFound };

    XRPLLostSendTest()
    {
        chainBases["/xrpl"] = rippled.url();
        submissions.hold();
        rippled.reply("fee", xrplFeeAnswer());
        rippled.reply("account_info", xrplAccountAnswer());
        rippled.answer("submit", [this](const nlohmann::json&) {
            const End ending = end; // read before the hold: the case may end while it is held
            submissions.pass();
            if (ending == End::refused)
                return FakeRippled::json({{"result",
                                           {{"engine_result", "tecUNFUNDED_PAYMENT"},
                                            {"engine_result_message", "Insufficient XRP balance to send."}}}});
            return FakeHttpServer::Reply{.dropWithoutAnswer = true};
        });
        rippled.answer("tx", [this](const nlohmann::json& params) {
            const std::string hash = params.value("transaction", "");
            {
                std::lock_guard lock(mutex);
                lookedUp = hash;
            }
            if (end == End::lostThenFound)
                return FakeRippled::json({{"result", {{"hash", hash}, {"validated", false}, {"status", "success"}}}});
            return FakeRippled::json({{"result", {{"error", "txnNotFound"}, {"status", "error"}}}});
        });
        rippled.otherwise([](const nlohmann::json&) { return FakeRippled::json(FakeRippled::linesAnswer()); });
    }

    FakeRippled rippled;
    Gate submissions;
    std::atomic<End> end = End::refused;
    std::mutex mutex;
    std::string lookedUp; // the hash the ledger was asked for

    // The held submission refused once no screen of the chain is open: the screen opened
    // after it has ended shows the refusal in the send.
    void refuseAndReopen(WalletWindow& app)
    {
        submissions.releaseOne();
        ASSERT_TRUE(waitUntil([&] { return !app.state().chainSendRunning(app.state().chain<xrpl::Network>()); }));
        openChainScreen(app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));
        ASSERT_TRUE(waitUntil([&] {
            return app.shows(QStringLiteral("formError"))
                && app.text(QStringLiteral("formError")) == "Network error: Insufficient XRP balance to send.";
        })) << app.visibleTexts().join(" | ").toStdString();
    }

    std::string hashLookedUp()
    {
        std::lock_guard lock(mutex);
        return lookedUp;
    }
};

TEST_F(XRPLLostSendTest, ASendThatEndsAfterBackTwiceComesBackWithItsOutcome)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    ASSERT_TRUE(waitUntil([&] { return app->state().chain<xrpl::Network>().address().has_value(); }));
    openChainScreen(*app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));

    const End ends[] = {End::refused, End::lostThenFound, End::lostNotFound};
    for (const End e : ends) {
        SCOPED_TRACE(static_cast<int>(e));
        end = e;
        submissions.hold();
        reviewSend(*app, QStringLiteral("rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe"), QStringLiteral("2"));
        ASSERT_NO_FATAL_FAILURE(signHeldSendAndGoBackTwice(*app, submissions));
        app->screenshot(QStringLiteral("xrpl-send-held-overview"));

        submissions.releaseOne();
        if (e == End::lostThenFound) {
            ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sentView")); }))
                << app->visibleTexts().join(" | ").toStdString();
            EXPECT_EQ(app->text(QStringLiteral("sentIdentifier")).toStdString(), hashLookedUp());
            app->screenshot(QStringLiteral("xrpl-send-lost-found"));
            app->click(QStringLiteral("sentDone"));
            ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendButton")); }));
            continue;
        }
        if (e == End::lostNotFound) {
            ASSERT_TRUE(waitUntil([&] {
                return app->shows(QStringLiteral("unknownView"))
                    && app->text(QStringLiteral("unknownMessage")).toStdString()
                           == SendOutcomeUnknown("transaction " + hashLookedUp(), hashLookedUp(),
                                                 SendOutcomeUnknown::Reason::notKnownYet)
                                  .what();
            })) << app->visibleTexts().join(" | ").toStdString();
            EXPECT_EQ(app->text(QStringLiteral("unknownIdentifier")).toStdString(), hashLookedUp());
            EXPECT_EQ(app->find(QStringLiteral("chainScreenFrame"))->property("linkURL").toString().toStdString(),
                      xrpl::Network(xrpl::Network::testnet).explorerTxURL(hashLookedUp()).value_or("?"));
            EXPECT_FALSE(app->shows(QStringLiteral("signButton")));
            app->screenshot(QStringLiteral("xrpl-send-lost-unknown"));
            app->click(QStringLiteral("unknownDone"));
            ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendButton")); }));
            continue;
        }
        ASSERT_TRUE(waitUntil([&] {
            return app->shows(QStringLiteral("formError"))
                && app->text(QStringLiteral("formError")) == "Network error: Insufficient XRP balance to send.";
        })) << app->visibleTexts().join(" | ").toStdString();
        EXPECT_TRUE(app->find(QStringLiteral("reviewButton"))->isEnabled());
        app->screenshot(QStringLiteral("xrpl-send-refused"));
        app->click(QStringLiteral("formBack"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendButton")); }));
    }
}

// A held submission, then the header's "Done" closes the sheet: reopened while it is held,
// the screen says "Review" waits for it; closed again, the ledger refuses it: reopened, the
// screen shows the refusal in the send, once.
TEST_F(XRPLLostSendTest, ASendThatEndsAfterTheSheetClosedIsShownWhenItIsOpenedAgain)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    ASSERT_TRUE(waitUntil([&] { return app->state().chain<xrpl::Network>().address().has_value(); }));
    openChainScreen(*app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));
    end = End::refused;
    submissions.hold();
    const QString recipient = QStringLiteral("rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe");
    reviewSend(*app, recipient, QStringLiteral("2"));
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(submissions.waitForArrivals(1));
    app->click(QStringLiteral("headerDone"));
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("xrplView")); }));

    openChainScreen(*app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));
    app->click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("recipientField")); }));
    app->type(QStringLiteral("recipientField"), recipient);
    app->type(QStringLiteral("amountField"), QStringLiteral("2"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("reviewWaitLine")); }));
    EXPECT_EQ(app->text(QStringLiteral("reviewWaitLine")), "Review waits for the transaction under way to end.");
    EXPECT_FALSE(app->find(QStringLiteral("reviewButton"))->isEnabled());
    app->screenshot(QStringLiteral("xrpl-send-held-reopened"));
    app->click(QStringLiteral("headerDone"));
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("xrplView")); }));

    ASSERT_NO_FATAL_FAILURE(refuseAndReopen(*app));
    EXPECT_FALSE(app->shows(QStringLiteral("reviewWaitLine")));
    app->screenshot(QStringLiteral("xrpl-send-refused-reopened"));
    app->click(QStringLiteral("headerDone"));
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("xrplView")); }));
    openChainScreen(*app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));
    EXPECT_TRUE(app->shows(QStringLiteral("sendButton")));
    EXPECT_FALSE(app->shows(QStringLiteral("formError")));
}

// A held submission, then the window that shows it is closed while another is open: the send
// still ends, and the chain's screen opened in the other window shows its refusal.
TEST_F(XRPLLostSendTest, ASendWhoseWindowIsClosedEndsAndIsShownInAnother)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    ASSERT_TRUE(waitUntil([&] { return app->state().chain<xrpl::Network>().address().has_value(); }));
    app->key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return app->windows().size() == 2; }));
    openChainScreen(*app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));
    end = End::refused;
    submissions.hold();
    reviewSend(*app, QStringLiteral("rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe"), QStringLiteral("2"));
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(submissions.waitForArrivals(1));
    app->closeWindow();
    ASSERT_EQ(app->windows().size(), 1u);

    ASSERT_NO_FATAL_FAILURE(refuseAndReopen(*app));
    app->click(QStringLiteral("headerDone"));
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("xrplView")); }));
}

} // namespace
} // namespace tarnwell::testing
