// The send forms of the TON, Tron and XRP Ledger screens, filled and reviewed against a
// local server that answers as each chain's public service does.

#include "e2e/E2eFixture.h"

#include "fakes/FakeRippled.h"
#include "fakes/FakeToncenter.h"
#include "fakes/FakeTronGrid.h"
#include "fakes/TestnetAnswers.h"

#include <nlohmann/json.hpp>

namespace tarnwell::testing {
namespace {

// One row per chain: the menu item and the view it opens, the recipient and amount typed, and the
// exact amount, network and fee lines the confirmation must show.
struct ReviewCase {
    const char* menuItem;
    const char* view;
    const char* recipient;
    const char* amount;
    const char* amountLine;
    const char* network;
    const char* fee;
};

// Each chain's default asset: TON, USDT on Tron, XRP.
const ReviewCase reviews[] = {
    {"menuTON", "tonView", "UQA6ZTB4qESQBbgVjEyGANi1zQ1Vpg6plsP-yBa8RkreWSOn", "1", "1 TON", "TON Testnet",
     "\u2248 0.005 TON"},
    {"menuTron", "tronView", "TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC", "25", "25 USDT", "Tron Nile",
     "\u2264 54.95 TRX (burned)"},
    {"menuXRPL", "xrplView", "rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe", "2", "2 XRP", "XRPL Testnet", "0.000012 XRP"},
};

// One FakeHttpServer hosts all three fake chain services, each under its own path prefix.
class ChainReviewTest : public E2eTest {
protected:
    ChainReviewTest()
    {
        // Stores each fake's URL under its prefix in chainBases.
        chainBases["/ton"] = toncenter.url();
        chainBases["/tron"] = tronGrid.url();
        chainBases["/xrpl"] = rippled.url();
        toncenter.serveWallet("3000000000", "active", 1);
        // The recipient exists; the USDT simulation reports no energy figure.
        tronGrid.on("getaccount", [](const FakeHttpServer::Request&) {
            // The account answer names the Tron row's recipient, so the lookup matches the address
            // typed.
            return FakeTronGrid::json({{"address", reviews[1].recipient}, {"balance", 1}});
        });
        tronGrid.on("triggerconstantcontract",
                    [](const FakeHttpServer::Request&) { return FakeTronGrid::json(FakeTronGrid::simulated()); });
        rippled.reply("fee", xrplFeeAnswer());
        rippled.reply(
            "account_info",
            {{"result", {{"status", "success"}, {"account_data", {{"Balance", "20000000"}, {"OwnerCount", 1}}}}}});
        // Any rippled method not answered above gets the lines answer.
        rippled.otherwise([](const nlohmann::json&) { return FakeRippled::json(FakeRippled::linesAnswer()); });
    }

    // Declared before the fakes that take it by reference, so it is built before them and
    // destroyed after them.
    FakeHttpServer server;
    FakeToncenter toncenter{server, "/ton"};
    FakeTronGrid tronGrid{server, "/tron"};
    FakeRippled rippled{server, "/xrpl"};
};

TEST_F(ChainReviewTest, EachSendFormIsFilledAndReviewed)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);

    // One session visits all three screens in turn. Each pass must end with the sheet closed, or
    // the next menu item cannot be reached.
    for (const ReviewCase& c : reviews) {
        SCOPED_TRACE(c.view);
        const QString view = QString::fromLatin1(c.view);
        // Made before the screen opens, so the top edge is measured from the first layout.
        SheetTop top(*app);
        ASSERT_NO_FATAL_FAILURE(openChainScreen(*app, QString::fromLatin1(c.menuItem), view));
        top.expectCentredAtOpen();
        app->click(QStringLiteral("sendButton"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("recipientField")); }));
        app->type(QStringLiteral("recipientField"), QString::fromLatin1(c.recipient));
        app->type(QStringLiteral("amountField"), QString::fromLatin1(c.amount));
        app->screenshot(view + QStringLiteral("-form"));
        top.expectKept("form");
        // Review is pressed only once enabled. On failure, the visible texts show what held it
        // back.
        ASSERT_TRUE(waitUntil([&] { return app->find(QStringLiteral("reviewButton"))->isEnabled(); }))
            << app->visibleTexts().join(" | ").toStdString();
        app->click(QStringLiteral("reviewButton"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("confirmFee")); }))
            << app->visibleTexts().join(" | ").toStdString();
        EXPECT_EQ(app->text(QStringLiteral("confirmRecipient")), QString::fromLatin1(c.recipient));
        EXPECT_EQ(app->text(QStringLiteral("confirmAmount")), QString::fromLatin1(c.amountLine));
        EXPECT_EQ(app->text(QStringLiteral("confirmNetwork")), QString::fromLatin1(c.network));
        // fromUtf8 because the fee lines hold ≈ and ≤; the other fields are ASCII and read as
        // Latin-1.
        EXPECT_EQ(app->text(QStringLiteral("confirmFee")), QString::fromUtf8(c.fee));
        app->screenshot(view + QStringLiteral("-review"));
        top.expectKept("confirmation");
        // A wrong password keeps the confirmation, with the vault's words.
        app->type(QStringLiteral("passwordField"), QStringLiteral("not the password"));
        app->click(QStringLiteral("signButton"));
        ASSERT_TRUE(waitUntil(
            [&] { return app->text(QStringLiteral("confirmError")) == QStringLiteral("Incorrect password."); }));
        // Back returns to the filled form with the sheet top unchanged, before the sheet is closed
        // for the next chain.
        app->click(QStringLiteral("confirmBack"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("reviewButton")); }));
        top.expectKept("form again");
        closeSheet(*app, QStringLiteral("headerDone"));
    }
}

} // namespace
} // namespace tarnwell::testing
