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
#include "Utils/Hex.h"
#include "fakes/FakeEsplora.h"
#include "fakes/Gate.h"
#include "fakes/TempFolder.h"

#include <set>
#include <stdexcept>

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
        probe.configure(testPhrase);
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
    try {
        app->click(QStringLiteral("syncButton"));
    } catch (const std::runtime_error&) {
        // The poll loop's own sync took the button between the look and the press: it started
        // after the payment, and finds it as the pressed one would.
    }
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

// A send whose broadcast gets a gateway's time-out and which a look-up by its txid does not
// find: the person reads that it may still go through, and the screen then stands as after a
// sent send. Its coin is spent and its change pending, and a new review spends only that change.
TEST_F(BitcoinScreenTest, ASendThatMayStillGoThroughLeavesOnlyItsChangeToSpend)
{
    esplora.fund(firstReceiveAddress(), 100'000, 100);
    // Held, then a gateway gives up on it; the transaction never reaches the chain.
    Gate broadcasts;
    esplora.onBroadcast([&broadcasts](const std::string&) {
        broadcasts.pass();
        return FakeHttpServer::Reply{504, "Gateway Timeout", "text/plain"};
    });
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    openChainScreen(*app, QStringLiteral("menuBitcoin"), QStringLiteral("bitcoinView"));
    ASSERT_TRUE(waitUntil([&] { return app->text(QStringLiteral("btcTotal")) == QStringLiteral("0.001 BTC"); }))
        << app->visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(waitUntil([&] { return !app->state().bitcoin().syncing(); }));

    reviewSend(*app, QString::fromLatin1(signetRecipient), QStringLiteral("0.0005"));
    broadcasts.hold();
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(broadcasts.waitForArrivals(1));
    broadcasts.open();
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("unknownView")); }))
        << app->visibleTexts().join(" | ").toStdString();
    ASSERT_EQ(esplora.broadcasts().size(), 1u);
    const btc::Transaction first = btc::Transaction::parse(*Hex::data(esplora.broadcasts()[0]));
    EXPECT_TRUE(app->text(QStringLiteral("unknownMessage")).contains(QStringLiteral("may still go through")))
        << app->text(QStringLiteral("unknownMessage")).toStdString();
    EXPECT_EQ(app->text(QStringLiteral("unknownIdentifier")).toStdString(), first.txid());
    EXPECT_FALSE(app->shows(QStringLiteral("signButton")));
    app->screenshot(QStringLiteral("bitcoin-lost-answer-unknown"));

    // As after a sent send: the coin spent, the change pending, read again at once.
    ASSERT_EQ(first.outputs.size(), 2u);
    const std::uint64_t change = first.outputs[1].value;
    const QString changeText = QString::fromStdString(BitcoinService::formatBTC(change));
    app->click(QStringLiteral("unknownDone"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("btcTotal")); }));
    ASSERT_TRUE(waitUntil([&] { return app->text(QStringLiteral("btcTotal")) == changeText + QStringLiteral(" BTC"); }))
        << app->visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(app->text(QStringLiteral("btcPending")),
              QStringLiteral("0 confirmed + ") + changeText + QStringLiteral(" pending"));
    app->screenshot(QStringLiteral("bitcoin-lost-answer-balance"));
    ASSERT_TRUE(waitUntil([&] { return !app->state().bitcoin().syncing(); }));

    // The same amount again is more than is left.
    app->click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("recipientField")); }));
    app->type(QStringLiteral("recipientField"), QString::fromLatin1(signetRecipient));
    app->type(QStringLiteral("amountField"), QStringLiteral("0.0005"));
    ASSERT_TRUE(waitUntil([&] { return app->find(QStringLiteral("reviewButton"))->isEnabled(); }));
    app->click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitUntil([&] {
        return app->shows(QStringLiteral("formError")) && !app->text(QStringLiteral("formError")).isEmpty();
    })) << app->visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(app->text(QStringLiteral("formError"))
                    .startsWith(QStringLiteral("Could not build the transaction: Insufficient funds: ") + changeText
                                + QStringLiteral(" BTC available of ")))
        << app->text(QStringLiteral("formError")).toStdString();
    EXPECT_FALSE(app->shows(QStringLiteral("signButton")));

    // Less is reviewed, and spends the change alone, none of the first send's coins.
    app->type(QStringLiteral("amountField"), QStringLiteral("0.0003"));
    ASSERT_TRUE(waitUntil([&] { return app->find(QStringLiteral("reviewButton"))->isEnabled(); }));
    app->click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("signButton")); }))
        << app->text(QStringLiteral("formError")).toStdString();
    EXPECT_EQ(app->text(QStringLiteral("confirmAmount")), QStringLiteral("0.0003 BTC"));
    const auto kept = app->state().bitcoinService()->pendingPsbt();
    ASSERT_TRUE(kept);
    std::set<btc::OutPoint> spentBefore;
    for (const auto& input : first.inputs) spentBefore.insert(input.prevout);
    ASSERT_EQ(kept->unsignedTx.inputs.size(), 1u);
    EXPECT_FALSE(spentBefore.count(kept->unsignedTx.inputs[0].prevout));
    EXPECT_EQ(kept->unsignedTx.inputs[0].prevout, (btc::OutPoint{first.txid(), 1}));
    app->screenshot(QStringLiteral("bitcoin-lost-answer-next-review"));
    EXPECT_EQ(esplora.broadcasts().size(), 1u);
}

} // namespace
} // namespace tarnwell::testing
