// A link no browser takes goes on the clipboard, and the line under it says so until the
// person's next action: a press in the view, another copy, or the view left.

#include "e2e/E2eFixture.h"

#include "App/Desktop/UrlOpener.h"
#include "Services/XRPLService.h"
#include "fakes/FakeRippled.h"
#include "fakes/TestnetAnswers.h"

#include <QClipboard>
#include <QGuiApplication>

#include <nlohmann/json.hpp>

namespace tarnwell::testing {
namespace {

// The exact text the sentLinkMessage line must show once the opener has refused the link.
constexpr const char* noBrowser =
    "No web browser could open the page. Its link is on the clipboard: paste it into a browser.";

class CopiedLinkTest : public E2eTest {
protected:
    // The fake ledger answers fee, account_info and a tesSUCCESS submit, so the send ends on the
    // sent view. A handler that returns false makes every open fail, which forces the link onto
    // the clipboard.
    CopiedLinkTest()
    {
        chainBases["/xrpl"] = rippled.url();
        rippled.reply("fee", xrplFeeAnswer());
        rippled.reply("account_info", xrplAccountAnswer());
        rippled.reply("submit", {{"result", {{"engine_result", "tesSUCCESS"}}}});
        rippled.otherwise([](const nlohmann::json&) { return FakeRippled::json(FakeRippled::linesAnswer()); });
        UrlOpener::setHandler([](const QUrl&) { return false; });
    }
    // The handler is set back to nullptr so the refusing opener does not outlive this case.
    ~CopiedLinkTest() override { UrlOpener::setHandler(nullptr); }

    // The sent view's link clicked: its line tells, and the link is on the clipboard.
    static void clickLink(WalletWindow& app)
    {
        app.click(QStringLiteral("sentLink"));
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("sentLinkMessage")); }));
        EXPECT_EQ(app.text(QStringLiteral("sentLinkMessage")), QString::fromLatin1(noBrowser));
        // The clipboard must hold exactly the URL the chain screen's frame exposes as linkURL, not
        // just some text.
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  app.find(QStringLiteral("chainScreenFrame"))->property("linkURL").toString());
    }

    FakeRippled rippled;
};

TEST_F(CopiedLinkTest, TheLineGoesWithTheNextAction)
{
    // EVM endpoints point at a closed local port, so only the fake ledger for "/xrpl" is ever
    // reached.
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    ASSERT_TRUE(waitUntil([&] { return app->state().chain<xrpl::Network>().address().has_value(); }));
    openChainScreen(*app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));
    ASSERT_NO_FATAL_FAILURE(
        reviewSend(*app, QStringLiteral("rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe"), QStringLiteral("2")));
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sentView")); }))
        << app->visibleTexts().join(" | ").toStdString();

    // Each of the three rounds checks one way the line goes. The first is a press elsewhere in the
    // view, here the identifier.
    ASSERT_NO_FATAL_FAILURE(clickLink(*app));
    app->screenshot(QStringLiteral("xrpl-sent-link-copied"));
    app->click(QStringLiteral("sentIdentifier"));
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("sentLinkMessage")); }));

    ASSERT_NO_FATAL_FAILURE(clickLink(*app));
    // A copy made by the test itself stands for another copy. The line must go because the
    // clipboard no longer holds the link.
    QGuiApplication::clipboard()->setText(QStringLiteral("copied elsewhere"));
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("sentLinkMessage")); }));

    ASSERT_NO_FATAL_FAILURE(clickLink(*app));
    // The third way is leaving the view, and the line must not be showing once the overview's Send
    // button is back.
    app->click(QStringLiteral("sentDone"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendButton")); }));
    EXPECT_FALSE(app->shows(QStringLiteral("sentLinkMessage")));
    closeSheet(*app, QStringLiteral("headerDone"));
}

} // namespace
} // namespace tarnwell::testing
