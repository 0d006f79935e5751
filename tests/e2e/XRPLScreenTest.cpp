// The XRP Ledger screen in a real window: the trust-line panel enabled with the vault
// password goes away once the ledger reports the line, and leaves no gap behind; the same
// when a network switch hides it. "Send" and "Receive" share their row evenly.

#include "e2e/E2eFixture.h"

#include "Services/XRPLService.h"
#include "fakes/FakeHttpServer.h"

#include <nlohmann/json.hpp>

#include <atomic>

namespace tarnwell::testing {
namespace {

FakeHttpServer::Reply json(const nlohmann::json& body) { return {200, body.dump()}; }

class XRPLScreenTest : public E2eTest {
protected:
    XRPLScreenTest()
    {
        xrplBase = server.baseUrl() + "/xrpl";
        server.on("POST", "/xrpl", [this](const FakeHttpServer::Request& request) {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            const std::string method = body.is_object() ? body.value("method", "") : "";
            if (method == "account_info") {
                if (!known) return json({{"result", {{"status", "error"}, {"error", "actNotFound"}}}});
                return json({{"result",
                              {{"status", "success"},
                               {"ledger_index", 100},
                               {"account_data", {{"Balance", "20000000"}, {"OwnerCount", 0}, {"Sequence", 7}}}}}});
            }
            if (method == "submit") {
                trustline = true;
                return json({{"result", {{"status", "success"}, {"engine_result", "tesSUCCESS"}}}});
            }
            nlohmann::json lines = nlohmann::json::array();
            if (trustline)
                lines.push_back(
                    {{"account",
                      std::string(XRPLService::XRPLNetwork(XRPLService::XRPLNetwork::testnet).rlusdIssuer())},
                     {"currency", std::string(XRPLService::rlusdCurrencyHex)},
                     {"balance", "0"}});
            return json({{"result", {{"status", "success"}, {"lines", lines}}}});
        });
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

    FakeHttpServer server;
    std::atomic<bool> trustline = false;
    std::atomic<bool> known = true;
};

TEST_F(XRPLScreenTest, TheTrustLinePanelGoesAwayWithoutLeavingAGap)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    ASSERT_TRUE(waitFor([&] { return app->state().xrplAddress().has_value(); }));
    app->click(QStringLiteral("otherChainsButton"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("menuXRPL")); }));
    app->click(QStringLiteral("menuXRPL"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("xrplView")); }));
    app->click(QStringLiteral("refreshButton"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("trustlinePanel")); }))
        << app->visibleTexts().join(" | ").toStdString();

    QQuickItem* send = app->find(QStringLiteral("sendButton"));
    QQuickItem* receive = app->find(QStringLiteral("receiveButton"));
    ASSERT_TRUE(send && receive);
    EXPECT_DOUBLE_EQ(send->width(), receive->width());

    app->click(QStringLiteral("trustlineDisclosure"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("trustlinePasswordField")); }));
    app->type(QStringLiteral("trustlinePasswordField"), QString::fromLatin1(e2ePassword));
    app->screenshot(QStringLiteral("xrpl-trustline-open"));
    app->click(QStringLiteral("enableButton"));
    ASSERT_TRUE(waitFor([&] { return !app->shows(QStringLiteral("trustlinePanel")); }))
        << app->visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(trustline);
    EXPECT_DOUBLE_EQ(gap(*app), 14);
    app->screenshot(QStringLiteral("xrpl-trustline-done"));

    // Shown again, then hidden by a switch to a network where the account is unknown.
    trustline = false;
    app->click(QStringLiteral("refreshButton"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("trustlinePanel")); }));
    EXPECT_GT(gap(*app), 14);
    known = false;
    app->click(QStringLiteral("segment_XRP Ledger"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("notFundedNote")); }))
        << app->visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(app->shows(QStringLiteral("trustlinePanel")));
    EXPECT_DOUBLE_EQ(gap(*app), 14);
    app->screenshot(QStringLiteral("xrpl-after-switch"));
}

} // namespace
} // namespace tarnwell::testing
