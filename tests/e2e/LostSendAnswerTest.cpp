// A Tron send whose broadcast is held at the server and then dropped without an answer: the
// screen looks the transaction up by its id. Found, the person sees it sent, with its link;
// not found, they read that it may still go through, with the transaction to look for whole,
// to select, copy and open, and nothing left to sign again.

#include "e2e/E2eFixture.h"

#include "Services/TronService.h"
#include "fakes/FakeTronGrid.h"
#include "fakes/Gate.h"
#include "fakes/TestnetAnswers.h"

#include <QClipboard>
#include <QGuiApplication>

#include <mutex>
#include <nlohmann/json.hpp>

namespace tarnwell::testing {
namespace {

constexpr const char* recipient = "TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC";

class LostSendAnswerTest : public E2eTest, public ::testing::WithParamInterface<bool> {
protected:
    LostSendAnswerTest()
    {
        chainBases["/tron"] = tronGrid.url();
        // No account holds anything.
        tronGrid.server().on("GET", "*", [](const FakeHttpServer::Request&) {
            return FakeTronGrid::json({{"data", nlohmann::json::array()}});
        });
        tronGrid.on("triggerconstantcontract", [](const FakeHttpServer::Request&) {
            return FakeTronGrid::json({{"energy_used", 64285}});
        });
        tronGrid.serveNileBlock();
        // Held, then the connection is dropped without a byte of answer.
        tronGrid.on("broadcasttransaction", [this](const FakeHttpServer::Request& request) {
            {
                std::lock_guard lock(mutex);
                ours = nlohmann::json::parse(request.body).value("txID", "");
            }
            broadcasts.pass();
            FakeHttpServer::Reply dropped;
            dropped.dropWithoutAnswer = true;
            return dropped;
        });
        tronGrid.on("gettransactionbyid", [this](const FakeHttpServer::Request&) {
            std::lock_guard lock(mutex);
            return FakeTronGrid::json(GetParam() ? nlohmann::json{{"txID", ours}} : nlohmann::json::object());
        });
        tronGrid.on("gettransactionfrompending",
                    [](const FakeHttpServer::Request&) { return FakeTronGrid::json(nlohmann::json::object()); });
    }
    ~LostSendAnswerTest() override { broadcasts.open(); }

    // The identifier of a send that may still go through, whole inside the sheet, selected
    // with the keyboard as a person copies it, and copied by its button.
    static void expectWholeAndSelectable(WalletWindow& app, const std::string& id)
    {
        app.settle();
        QQuickItem* field = app.find(QStringLiteral("unknownIdentifier"));
        QQuickItem* frame = app.find(QStringLiteral("chainScreenFrame"));
        ASSERT_TRUE(field && frame);
        EXPECT_EQ(field->property("text").toString().toStdString(), id);
        const QRectF shown = field->mapRectToItem(frame, QRectF(0, 0, field->width(), field->height()));
        EXPECT_GE(shown.left(), 0);
        EXPECT_LE(shown.right(), frame->width());
        EXPECT_LE(field->property("contentWidth").toReal(), field->width());
        EXPECT_LE(field->property("contentHeight").toReal(), field->height());
        app.click(field);
        app.key(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(field->property("selectedText").toString().toStdString(), id);
        app.click(QStringLiteral("unknownCopy"));
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), id);
    }

    std::string broadcastId()
    {
        std::lock_guard lock(mutex);
        return ours;
    }

    FakeTronGrid tronGrid;
    Gate broadcasts;
    std::mutex mutex;
    std::string ours;
};

TEST_P(LostSendAnswerTest, TheSendIsLookedUpBeforeItIsCalledFailed)
{
    const bool found = GetParam();
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    SheetTop top(*app);
    openChainScreen(*app, QStringLiteral("menuTron"), QStringLiteral("tronView"));
    top.expectCentredAtOpen();
    reviewSend(*app, QString::fromLatin1(recipient), QStringLiteral("25"));
    top.expectKept("confirmation");

    broadcasts.hold();
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(waitUntil([&] { return broadcasts.arrived() > 0; }));
    app->screenshot(QStringLiteral("tron-broadcast-held"));
    broadcasts.open();
    const std::string id = broadcastId();
    ASSERT_EQ(id.size(), 64u);

    if (found) {
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sentView")); }))
            << app->visibleTexts().join(" | ").toStdString();
        EXPECT_EQ(app->text(QStringLiteral("sentIdentifier")).toStdString(), id);
        EXPECT_EQ(app->find(QStringLiteral("chainScreenFrame"))->property("linkURL").toString().toStdString(),
                  tron::Network(tron::Network::nile).explorerTxURL(id).value_or("?"));
        app->screenshot(QStringLiteral("tron-lost-answer-found"));
        top.expectKept("sent");
    } else {
        const QString expected =
            QString::fromStdString("No answer came back for this send and the network does not know it yet, but it "
                                   "may still go through. Check transaction "
                                   + id + " on the explorer before sending again.");
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("unknownView")); }))
            << app->visibleTexts().join(" | ").toStdString();
        EXPECT_EQ(app->text(QStringLiteral("unknownMessage")), expected);
        expectWordsWhole(*app, QStringLiteral("unknownMessage"), QString::fromStdString(id));
        EXPECT_FALSE(app->shows(QStringLiteral("sentView")));
        ASSERT_NO_FATAL_FAILURE(expectWholeAndSelectable(*app, id));
        EXPECT_EQ(app->find(QStringLiteral("chainScreenFrame"))->property("linkURL").toString().toStdString(),
                  tron::Network(tron::Network::nile).explorerTxURL(id).value_or("?"));
        EXPECT_TRUE(app->shows(QStringLiteral("unknownLink")));
        app->screenshot(QStringLiteral("tron-lost-answer-unknown"));

        // Nothing left to sign: no password, no "Sign & send"; "Done" and "Send" give a fresh form.
        EXPECT_FALSE(app->shows(QStringLiteral("signButton")));
        EXPECT_FALSE(app->shows(QStringLiteral("passwordField")));
        app->click(QStringLiteral("unknownDone"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendButton")); }));
        app->click(QStringLiteral("sendButton"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("recipientField")); }));
        EXPECT_EQ(app->text(QStringLiteral("recipientField")), QString());
        EXPECT_EQ(app->text(QStringLiteral("amountField")), QString());
        EXPECT_EQ(broadcasts.arrived(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Tron, LostSendAnswerTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Found" : "NotFound");
                         });

} // namespace
} // namespace tarnwell::testing
