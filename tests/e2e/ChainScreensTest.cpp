// Each chain screen opened from the home screen's "Other chains" menu: its receive mode
// shows the chain's own address, and the QR code beside it reads back to that address.

#include "e2e/E2eFixture.h"

#include "App/State/ChainServices.h"

namespace tarnwell::testing {
namespace {

struct ChainCase {
    const char* menuItem;
    const char* view;
    const char* title;
    // The address the central state published for the chain, or empty for Bitcoin (whose
    // screen asks its wallet for a fresh one).
    std::function<std::optional<std::string>(const AppState&)> published;
    const char* prefix;
    // The button that folds out the overview's panel, if it has one.
    const char* panel;
};

const std::vector<ChainCase>& chains()
{
    static const std::vector<ChainCase> table{
        {"menuBitcoin", "bitcoinView", "Bitcoin", nullptr, "tb1q", "networkDisclosure"},
        {"menuSolana", "solanaView", "Solana", [](const AppState& s) { return s.chain<sol::Network>().address(); }, "",
         nullptr},
        {"menuTron", "tronView", "Tron", [](const AppState& s) { return s.chain<tron::Network>().address(); }, "T",
         nullptr},
        {"menuXRPL", "xrplView", "XRP Ledger", [](const AppState& s) { return s.chain<xrpl::Network>().address(); },
         "r", nullptr},
        {"menuTON", "tonView", "TON", [](const AppState& s) { return s.chain<ton::Network>().address(); }, "", nullptr},
    };
    return table;
}

class ChainScreensTest : public E2eTest { };

TEST_F(ChainScreensTest, EachChainShowsItsAddressAndAQRCodeThatReadsBackToIt)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);

    for (const ChainCase& chain : chains()) {
        SCOPED_TRACE(chain.title);
        if (chain.published) {
            ASSERT_TRUE(waitUntil([&] { return chain.published(app->state()).has_value(); }));
        }
        SheetTop top(*app);
        ASSERT_NO_FATAL_FAILURE(
            openChainScreen(*app, QString::fromLatin1(chain.menuItem), QString::fromLatin1(chain.view)));
        top.expectCentredAtOpen();
        EXPECT_EQ(app->text(QStringLiteral("chainTitle")), QString::fromLatin1(chain.title));
        app->screenshot(QStringLiteral("chain-%1").arg(QString::fromLatin1(chain.view)));

        app->click(QStringLiteral("receiveButton"));
        ASSERT_TRUE(waitUntil([&] {
            return app->shows(QStringLiteral("receiveQR")) && !app->text(QStringLiteral("receiveAddress")).isEmpty();
        })) << app->visibleTexts().join(" | ").toStdString();
        const std::string shown = app->text(QStringLiteral("receiveAddress")).toStdString();
        EXPECT_TRUE(shown.starts_with(chain.prefix)) << shown;
        if (chain.published) {
            EXPECT_EQ(chain.published(app->state()), shown);
        }
        std::optional<std::string> read;
        // The code appears once its picture has loaded.
        EXPECT_TRUE(waitUntil(
            [&] {
                read = app->readQR(app->find(QStringLiteral("receiveQR")));
                return read.has_value();
            },
            20'000));
        EXPECT_EQ(read, shown);
        app->screenshot(QStringLiteral("chain-%1-receive").arg(QString::fromLatin1(chain.view)));
        top.expectKept("receive");
        app->click(QStringLiteral("receiveBack"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendButton")); }));
        top.expectKept("overview again");
        if (chain.panel) {
            app->click(QString::fromLatin1(chain.panel));
            top.expectKept("panel open");
            app->click(QString::fromLatin1(chain.panel));
            top.expectKept("panel closed");
        }

        closeSheet(*app, QStringLiteral("headerDone"));
    }
}

} // namespace
} // namespace tarnwell::testing
