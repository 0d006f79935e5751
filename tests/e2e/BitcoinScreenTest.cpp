// The Bitcoin screen over a local Esplora service: a received payment synced into the
// balance, the fee rate picked from its menu, the send reviewed and broadcast.

#include "e2e/E2eFixture.h"

#include "App/Support/LocalRun.h"
#include "Chains/Bitcoin/Address.h"
#include "Chains/Bitcoin/Network.h"
#include "Chains/Bitcoin/Transaction.h"
#include "Platform/Clock.h"
#include "Platform/Preferences.h"
#include "Services/BitcoinService.h"
#include "fakes/FakeEsplora.h"
#include "fakes/Gate.h"
#include "fakes/TempFolder.h"

namespace tarnwell::testing {
namespace {

constexpr const char* signetRecipient = "tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7";

class BitcoinScreenTest : public E2eTest {
protected:
    BitcoinScreenTest()
    {
        esplora.setFeeBody(R"({"fastestFee":21,"halfHourFee":15,"hourFee":9,"economyFee":4})");
        esplora.setTipHeight(110);
        esploraBase = esplora.origin();
    }
    // The first receive address of the test wallet, derived by a service of its own.
    static std::string firstReceiveAddress()
    {
        TempFolder elsewhere;
        BitcoinService probe(elsewhere.path(), std::make_shared<LoopbackOnlyHttp>(),
                             std::make_shared<MemoryPreferences>(), systemClock(), closedLocalPort, closedLocalPort);
        probe.configure(e2ePhrase);
        return probe.receiveAddress();
    }
    FakeEsplora esplora{btc::Network::signet};
};

TEST_F(BitcoinScreenTest, AReceivedPaymentIsSyncedReviewedAndSentOn)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    // The sheet keeps its top edge from mode to mode, whatever each mode's height.
    SheetTop top(*app);
    openChainScreen(*app, QStringLiteral("menuBitcoin"), QStringLiteral("bitcoinView"));
    top.expectCentredAtOpen();
    const double overviewHeight = app->find(QStringLiteral("sheetLoader"))->height();

    // Someone pays the address the screen shows.
    app->click(QStringLiteral("receiveButton"));
    ASSERT_TRUE(waitUntil([&] {
        return app->shows(QStringLiteral("receiveAddress")) && !app->text(QStringLiteral("receiveAddress")).isEmpty();
    }));
    // The sheet takes the receive piece's height at its next layout pass, which may come after
    // the address is shown.
    EXPECT_TRUE(waitUntil([&] { return app->find(QStringLiteral("sheetLoader"))->height() != overviewHeight; }));
    top.expectKept("receive");
    const std::string address = app->text(QStringLiteral("receiveAddress")).toStdString();
    ASSERT_TRUE(address.starts_with("tb1q")) << address;
    esplora.fund(address, 100'000, 100);
    app->click(QStringLiteral("receiveBack"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("syncButton")); }));
    top.expectKept("overview again");
    ASSERT_TRUE(waitUntil([&] { return app->find(QStringLiteral("syncButton"))->isEnabled(); }));
    app->click(QStringLiteral("syncButton"));
    ASSERT_TRUE(waitUntil([&] {
        return app->state().bitcoin().balances() && app->state().bitcoin().balances()->totalSats() == 100'000;
    })) << app->visibleTexts().join(" | ").toStdString();
    app->screenshot(QStringLiteral("bitcoin-funded"));

    app->click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("feePicker")); }));
    app->type(QStringLiteral("recipientField"), QString::fromLatin1(signetRecipient));
    app->type(QStringLiteral("amountField"), QStringLiteral("0.0005"));
    app->choose(QStringLiteral("feePicker"), QStringLiteral("Fast (~10 min) \u00B7 21 sat/vB"));
    top.expectKept("form");
    app->screenshot(QStringLiteral("bitcoin-form"));
    app->click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("signButton")); }))
        << app->text(QStringLiteral("formError")).toStdString();
    EXPECT_EQ(app->text(QStringLiteral("confirmRecipient")), QString::fromLatin1(signetRecipient));
    EXPECT_EQ(app->text(QStringLiteral("confirmAmount")), QStringLiteral("0.0005 BTC"));
    EXPECT_EQ(app->text(QStringLiteral("confirmNetwork")), QStringLiteral("Bitcoin Signet"));
    EXPECT_TRUE(app->text(QStringLiteral("confirmFee")).endsWith(QStringLiteral(" BTC (21 sat/vB)")))
        << app->text(QStringLiteral("confirmFee")).toStdString();
    app->screenshot(QStringLiteral("bitcoin-review"));
    top.expectKept("confirmation");
    app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sentView")); }))
        << app->text(QStringLiteral("confirmError")).toStdString();
    app->screenshot(QStringLiteral("bitcoin-sent"));
    top.expectKept("sent");

    // The service received one transaction paying exactly the reviewed amount to the recipient.
    ASSERT_EQ(esplora.broadcasts().size(), 1u);
    const std::string txid = app->text(QStringLiteral("sentIdentifier")).toStdString();
    const auto tx = esplora.transaction(txid);
    ASSERT_TRUE(tx) << txid;
    const auto recipient = btc::Address::parse(signetRecipient, btc::Network::signet);
    ASSERT_TRUE(recipient);
    int paid = 0;
    for (const auto& out : tx->outputs)
        if (out.scriptPubKey == recipient->scriptPubKey && out.value == 50'000) ++paid;
    EXPECT_EQ(paid, 1);
}

// The recommended rates arrive while the form is open: the picker reads the rate that
// "Review" then prepares the send at.
TEST_F(BitcoinScreenTest, RatesArrivingWithTheFormOpenAreTheRatesReviewed)
{
    esplora.fund(firstReceiveAddress(), 100'000, 100);
    Gate feeGate;
    feeGate.hold();
    esplora.setBeforeFeeAnswer([&feeGate] { feeGate.pass(); });
    presetEndpoints(closedLocalPort);
    auto app = start();
    struct Opener {
        Gate& gate;
        ~Opener() { gate.open(); }
    } opener{feeGate};
    importWallet(*app);
    openChainScreen(*app, QStringLiteral("menuBitcoin"), QStringLiteral("bitcoinView"));
    ASSERT_TRUE(feeGate.waitForArrivals(1));
    ASSERT_TRUE(waitUntil([&] {
        return app->state().bitcoin().balances() && app->state().bitcoin().balances()->totalSats() == 100'000;
    })) << app->visibleTexts().join(" | ").toStdString();

    app->click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("recipientField")); }));
    EXPECT_FALSE(app->shows(QStringLiteral("feePicker")));
    app->type(QStringLiteral("recipientField"), QString::fromLatin1(signetRecipient));
    app->type(QStringLiteral("amountField"), QStringLiteral("0.0005"));
    feeGate.open();
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("feePicker")); }));
    app->settle();
    QQuickItem* picker = app->find(QStringLiteral("feePicker"));
    EXPECT_TRUE(app->findText(QStringLiteral("Normal (~30 min) \u00B7 15 sat/vB"), picker))
        << app->visibleTexts().join(" | ").toStdString();
    app->screenshot(QStringLiteral("bitcoin-rates-arrived"));

    app->click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("signButton")); }))
        << app->text(QStringLiteral("formError")).toStdString();
    EXPECT_TRUE(app->text(QStringLiteral("confirmFee")).endsWith(QStringLiteral(" BTC (15 sat/vB)")))
        << app->text(QStringLiteral("confirmFee")).toStdString();
}

// A wallet that was scanned shows its stored balance from the moment it is open, while its
// first sync of the session is held; only a wallet never scanned reads "Not scanned yet".
TEST_F(BitcoinScreenTest, AScannedWalletShowsItsBalanceWhileTheFirstSyncRuns)
{
    esplora.fund(firstReceiveAddress(), 100'000, 100);
    Gate esploraGate;
    esplora.setBeforeAnswer([&esploraGate] { esploraGate.pass(); });
    struct Opener {
        Gate& gate;
        ~Opener() { gate.open(); }
    } opener{esploraGate};
    presetEndpoints(closedLocalPort);
    const auto openBitcoin = [&](WalletWindow& app) {
        openChainScreen(app, QStringLiteral("menuBitcoin"), QStringLiteral("btcTotal"));
    };
    {
        // Never scanned: the first scan is held.
        esploraGate.hold();
        auto app = start();
        importWallet(*app);
        openBitcoin(*app);
        ASSERT_TRUE(waitUntil([&] { return app->state().bitcoin().syncing(); }));
        EXPECT_EQ(app->text(QStringLiteral("btcTotal")), QStringLiteral("Not scanned yet"));
        esploraGate.open();
        ASSERT_TRUE(waitUntil([&] { return app->text(QStringLiteral("btcTotal")) == QStringLiteral("0.001 BTC"); }))
            << app->text(QStringLiteral("btcTotal")).toStdString();
        ASSERT_TRUE(waitUntil([&] { return !app->state().bitcoin().syncing(); }));
    }
    // The next start: the first sync is held, the balance of the database shows meanwhile.
    esploraGate.hold();
    const std::size_t asked = esploraGate.arrived();
    auto app = start();
    unlock(*app);
    openBitcoin(*app);
    ASSERT_TRUE(waitUntil([&] { return esploraGate.arrived() > asked; }));
    ASSERT_TRUE(waitUntil([&] { return app->text(QStringLiteral("btcTotal")) == QStringLiteral("0.001 BTC"); }))
        << app->text(QStringLiteral("btcTotal")).toStdString();
    EXPECT_TRUE(app->state().bitcoin().syncing());
    app->screenshot(QStringLiteral("bitcoin-stored-balance"));
    esploraGate.open();
    ASSERT_TRUE(waitUntil([&] { return !app->state().bitcoin().syncing(); }));
    EXPECT_EQ(app->text(QStringLiteral("btcTotal")), QStringLiteral("0.001 BTC"));
}

} // namespace
} // namespace tarnwell::testing
