#include "App/Screens/Chains/ChainScreenFixture.h"
#include "App/Screens/Tron/TronScreenController.h"

namespace tarnwell::testing {
namespace {

class ChainScreenLayoutTest : public ChainScreenTest {
protected:
    ChainScreenLayoutTest() { makeState(); }
};

double baselineY(QQuickItem* item) { return item->mapToScene(QPointF(0, item->baselineOffset())).y(); }

// "Send" and "Receive" share the row evenly, and a balance card's first row stands on one
// baseline, on every chain screen.
TEST_F(ChainScreenLayoutTest, ActionsAreEqualAndTheFirstBalanceRowSharesOneBaseline)
{
    await(state->chain<ton::Network>().switchTo(ton::Network::mainnet)); // its USDT row shows there only
    struct Case {
        const char* view;
        std::vector<const char*> rows; // the amounts of the rows aligned on their baseline
    };
    const Case cases[] = {
        {"BitcoinView", {"btcTotal"}},
        {"SolanaView", {"usdcBalance"}},
        {"TONView", {"usdtBalance"}},
        {"TronView", {"usdtBalance"}},
        {"XRPLView", {"xrpBalance", "rlusdBalance"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        ASSERT_TRUE(load(QLatin1String(c.view)));
        settle();
        QQuickItem* send = find("sendButton");
        QQuickItem* receive = find("receiveButton");
        ASSERT_TRUE(send && receive);
        EXPECT_GT(send->width(), 100);
        EXPECT_DOUBLE_EQ(send->width(), receive->width());
        for (const char* row : c.rows) {
            SCOPED_TRACE(row);
            QQuickItem* amount = find(row);
            QQuickItem* name = find((std::string(row) + "Label").c_str());
            ASSERT_TRUE(amount && name);
            ASSERT_TRUE(amount->isVisible() && name->isVisible());
            EXPECT_NEAR(baselineY(name), baselineY(amount), 0.5);
        }
    }
}

// Where no QR code can be made of the address, nothing takes its place; the address, the
// copy button and the caption still show.
TEST_F(ChainScreenLayoutTest, NoQRCodeWhereNoneCanBeMade)
{
    EXPECT_TRUE(ChainScreenController::qrCodeAvailable(QStringLiteral("TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC")));
    EXPECT_FALSE(ChainScreenController::qrCodeAvailable(QString()));
    const QString tooLong(3000, QLatin1Char('x'));
    EXPECT_FALSE(ChainScreenController::qrCodeAvailable(tooLong));

    ASSERT_TRUE(load("TronView"));
    QQuickItem* frame = find("chainScreenFrame");
    ASSERT_TRUE(frame);
    auto* controller = frame->property("controller").value<ChainScreenController*>();
    ASSERT_TRUE(controller && controller->appState());
    // The address the frame shows is the chain's, published on the state.
    ChainState& tron = controller->appState()->chain<tron::Network>();
    const std::optional<std::string> published = tron.address();
    for (const QString& address : {tooLong, QStringLiteral("TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC")}) {
        SCOPED_TRACE(address.size());
        tron.setAddress(address.toStdString());
        controller->setMode(ChainScreenController::Receive);
        settle();
        EXPECT_TRUE(shown("receiveAddress"));
        EXPECT_TRUE(shown("receiveCopy"));
        EXPECT_TRUE(shown("receiveCaption"));
        EXPECT_EQ(shown("receiveQR"), address.size() < 100);
    }
    tron.setAddress(published);
}

} // namespace
} // namespace tarnwell::testing
