// The Solana screen over a local node that executes what it is sent (solana-bankrun):
// balances, a SOL send through the form to the node, a USDC send reviewed.

#include "e2e/E2eFixture.h"

#include "Chains/Solana/PublicKey.h"
#include "Chains/Solana/RpcClient.h"
#include "Models/SendOutcomeUnknown.h"
#include "Platform/Crypto.h"
#include "Services/Solana/BankrunNode.h"
#include "Services/SolanaService.h"
#include "fakes/FakeSolanaRpc.h"
#include "fakes/Gate.h"
#include "fakes/SolanaFixtures.h"

#include <atomic>
#include <mutex>

namespace tarnwell::testing {
namespace {

class SolanaScreenTest : public E2eTest {
protected:
    void SetUp() override
    {
        // The node is funded for the fixture wallet with 10000000000 lamports, which the overview
        // shows as "10 SOL", and 100000000 base units of the devnet USDC mint, shown as "100".
        node = std::make_unique<BankrunNode>(
            std::vector<std::string>{"--wallet", solanaFixtures()["address"].get<std::string>(), "--mint",
                                     std::string(sol::Network(sol::Network::devnet).usdcMint()), "--lamports",
                                     "10000000000", "--usdc", "100000000"});
        // An empty URL means the node did not start; the assertion ends SetUp and prints the
        // node's own error.
        ASSERT_FALSE(node->url().empty()) << node->error();
        // Every request the app makes under the "/sol" base goes to this node.
        chainBases["/sol"] = node->url();
    }

    // Opens the screen's send form, fills it and asks for the review.
    void review(WalletWindow& app, const QString& asset, const QString& recipient, const QString& amount)
    {
        app.click(QStringLiteral("sendButton"));
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("recipientField")); }));
        // The asset tab's object name is "segment_" plus the asset, e.g. "segment_SOL" or
        // "segment_USDC".
        app.click(QStringLiteral("segment_") + asset);
        app.type(QStringLiteral("recipientField"), recipient);
        app.type(QStringLiteral("amountField"), amount);
        app.screenshot(QStringLiteral("solana-form-") + asset);
        app.click(QStringLiteral("reviewButton"));
        // If the review never appears, the form's error text is printed to show why.
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("signButton")); }))
            << app.text(QStringLiteral("formError")).toStdString();
        app.screenshot(QStringLiteral("solana-review-") + asset);
    }

    // Created anew in each SetUp, so every test starts from the funded state above.
    std::unique_ptr<BankrunNode> node;
};

TEST_F(SolanaScreenTest, BalancesASOLSendThatReachesTheNodeAndAUSDCReview)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    ASSERT_TRUE(waitUntil([&] { return app->state().chain<sol::Network>().address().has_value(); }));
    EXPECT_EQ(app->state().chain<sol::Network>().address(), solanaFixtures()["address"].get<std::string>());
    // Taken before the screen opens, then checked at opening and again on the confirmation and
    // sent views.
    SheetTop top(*app);
    openChainScreen(*app, QStringLiteral("menuSolana"), QStringLiteral("solanaView"));
    top.expectCentredAtOpen();
    ASSERT_TRUE(waitUntil([&] { return app->text(QStringLiteral("solBalance")) == QStringLiteral("10 SOL"); }))
        << app->visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(app->text(QStringLiteral("usdcBalance")), QStringLiteral("100"));
    app->screenshot(QStringLiteral("solana-overview"));

    // A never-used address, so the node's balance for it is exactly what was sent.
    const std::string label = "e2e recipient";
    // A 32-byte SHA-256 digest of a fixed label serves as a public key, so the address is the same
    // on every run and is never funded beforehand.
    const auto recipient = sol::PublicKey::fromBytes(crypto::sha256(Bytes(label.begin(), label.end())))->toBase58();
    review(*app, QStringLiteral("SOL"), QString::fromStdString(recipient), QStringLiteral("0.25"));
    EXPECT_EQ(app->text(QStringLiteral("confirmRecipient")), QString::fromStdString(recipient));
    EXPECT_EQ(app->text(QStringLiteral("confirmAmount")), QStringLiteral("0.25 SOL"));
    EXPECT_EQ(app->text(QStringLiteral("confirmNetwork")), QStringLiteral("Solana Devnet"));
    top.expectKept("confirmation");
    app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sentView")); }))
        << app->text(QStringLiteral("confirmError")).toStdString();
    top.expectKept("sent");
    app->screenshot(QStringLiteral("solana-sent"));
    // A separate RPC client reads the node directly, so the check does not depend on what the app
    // displays.
    sol::RpcClient rpc(defaultHttpClient(), node->url());
    // 0.25 SOL at 1,000,000,000 lamports per SOL is 250,000,000 lamports.
    EXPECT_EQ(rpc.getBalance(sol::PublicKey::parse(recipient)), 250'000'000u);
    app->click(QStringLiteral("sentDone"));

    // USDC to the same address: reviewed, with the note that its token account is created.
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendButton")); }));
    review(*app, QStringLiteral("USDC"), QString::fromStdString(recipient), QStringLiteral("12.5"));
    EXPECT_EQ(app->text(QStringLiteral("confirmAmount")), QStringLiteral("12.5 USDC"));
    // The recipient holds no USDC account yet, so the review must say one will be created.
    EXPECT_TRUE(app->shows(QStringLiteral("tokenAccountNote")));
    // The USDC send is only reviewed, never signed; the test ends once Back returns to the form.
    app->click(QStringLiteral("confirmBack"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("reviewButton")); }));
}

// A SOL send whose submission is held while the person goes Back twice, then dropped without
// an answer: the node is asked for the signature, and the send comes back as sent when it
// knows it, or with the words that it may still go through when it does not.
class SolanaLostSendTest : public E2eTest {
protected:
    SolanaLostSendTest()
    {
        // Unlike SolanaScreenTest, this fixture uses a scripted fake rather than a running node,
        // so each RPC answer is fixed here.
        chainBases["/sol"] = node.url("/sol");
        node.result("/sol", "getLatestBlockhash",
                    FakeSolanaRpc::withContext(
                        {{"blockhash", solanaFixtures()["transactions"]["blockhash"]}, {"lastValidBlockHeight", 9}}));
        // A null account value answers every account lookup as if the account did not exist.
        node.result("/sol", "getAccountInfo", FakeSolanaRpc::withContext(nullptr));
        // Each submission is counted at the gate, then the connection is dropped, so the app
        // cannot tell whether the send went through.
        node.on("/sol", "sendTransaction", [this](const nlohmann::json&, const nlohmann::json&) {
            submissions.pass();
            return FakeHttpServer::Reply{.dropWithoutAnswer = true};
        });
        // The app's status lookup for the signature lands here; it records the first signature
        // asked about.
        node.on("/sol", "getSignatureStatuses", [this](const nlohmann::json& params, const nlohmann::json& id) {
            {
                // The handler runs on the server's thread while the test reads lookedUp, hence the
                // lock.
                std::lock_guard lock(mutex);
                lookedUp = params[0][0].get<std::string>();
            }
            nlohmann::json status = nullptr;
            // With known false the status stays null, which tells the app the node has no record
            // of the signature.
            if (known) status = {{"slot", 5}, {"err", nullptr}, {"confirmationStatus", "confirmed"}};
            return FakeSolanaRpc::resultReply(id, FakeSolanaRpc::withContext(nlohmann::json::array({status})));
        });
    }

    std::string signatureLookedUp()
    {
        std::lock_guard lock(mutex);
        return lookedUp;
    }

    // A new wallet's Solana screen, every other chain's server closed.
    void openSolanaScreen(WalletWindow& app)
    {
        importWallet(app);
        ASSERT_TRUE(waitUntil([&] { return app.state().chain<sol::Network>().address().has_value(); }));
        openChainScreen(app, QStringLiteral("menuSolana"), QStringLiteral("solanaView"));
    }

    const QString recipient = QString::fromStdString(solanaFixtures()["transactions"]["recipient"].get<std::string>());

    FakeSolanaRpc node;
    Gate submissions;
    // Atomic because the test thread sets it while the server thread reads it.
    std::atomic<bool> known = false;
    std::mutex mutex;
    std::string lookedUp;
};

TEST_F(SolanaLostSendTest, ASendWhoseAnswerIsLostAfterBackTwiceIsLookedUp)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    ASSERT_NO_FATAL_FAILURE(openSolanaScreen(*app));

    // Both cases run in turn on the same app, found first; each pass must end back on the overview
    // for the next one to start.
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "found" : "not found");
        known = found;
        // The hold takes effect before signing, so the submission waits at the gate while the
        // person goes Back twice.
        submissions.hold();
        reviewSend(*app, recipient, QStringLiteral("0.25"), [&] { app->click(QStringLiteral("segment_SOL")); });
        ASSERT_NO_FATAL_FAILURE(signHeldSendAndGoBackTwice(*app, submissions));

        // Releasing the one held submission lets the handler drop it, which sends the app on to
        // the status lookup.
        submissions.releaseOne();
        if (found) {
            ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sentView")); }))
                << app->visibleTexts().join(" | ").toStdString();
            // The sent view shows exactly the signature the app asked the node about.
            EXPECT_EQ(app->text(QStringLiteral("sentIdentifier")).toStdString(), signatureLookedUp());
            app->screenshot(QStringLiteral("solana-send-lost-found"));
            app->click(QStringLiteral("sentDone"));
            ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendButton")); }));
            continue;
        }
        // The message must equal SendOutcomeUnknown's text for a signature the node does not know
        // yet.
        ASSERT_TRUE(waitUntil([&] {
            return app->shows(QStringLiteral("unknownView"))
                && app->text(QStringLiteral("unknownMessage")).toStdString()
                       == SendOutcomeUnknown("transaction " + signatureLookedUp(), signatureLookedUp(),
                                             SendOutcomeUnknown::Reason::notKnownYet)
                              .what();
        })) << app->visibleTexts().join(" | ").toStdString();
        // The whole signature, inside the sheet.
        app->settle();
        QQuickItem* identifier = app->find(QStringLiteral("unknownIdentifier"));
        QQuickItem* frame = app->find(QStringLiteral("chainScreenFrame"));
        ASSERT_TRUE(identifier && frame);
        EXPECT_EQ(identifier->property("text").toString().toStdString(), signatureLookedUp());
        // The right edge of the identifier's first line, mapped into the frame, must lie inside
        // the frame's width.
        EXPECT_LE(identifier->mapRectToItem(frame, QRectF(0, 0, identifier->width(), 1)).right(), frame->width());
        // Content no wider than the item means the long signature wraps instead of running past
        // its box.
        EXPECT_LE(identifier->property("contentWidth").toReal(), identifier->width());
        // With the outcome unknown, no sign button is offered for a second payment.
        EXPECT_FALSE(app->shows(QStringLiteral("signButton")));
        app->screenshot(QStringLiteral("solana-send-lost-unknown"));
        app->click(QStringLiteral("unknownDone"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendButton")); }));
    }
}

// A node that says the transaction was already processed names this very one: every signing
// takes a fresh blockhash. With no status for it yet, the person reads that it may still go
// through, and nothing offers to sign a second payment.
TEST_F(SolanaLostSendTest, AnAlreadyProcessedSendWithNoStatusYetMayStillGoThroughAndIsNotSignedAgain)
{
    // Counts submissions, so the end of the test can show the app sent only once.
    std::atomic<int> sent = 0;
    // Every submission is answered with error -32002 and the already-processed message instead of
    // being dropped.
    node.on("/sol", "sendTransaction", [&](const nlohmann::json&, const nlohmann::json& id) {
        ++sent;
        return FakeHttpServer::Reply{
            200, nlohmann::json{{"jsonrpc", "2.0"},
                                {"id", id},
                                {"error",
                                 {{"code", -32002},
                                  {"message", "Transaction simulation failed: This transaction has already been "
                                              "processed"}}}}
                     .dump()};
    });
    presetEndpoints(closedLocalPort);
    auto app = start();
    ASSERT_NO_FATAL_FAILURE(openSolanaScreen(*app));
    reviewSend(*app, recipient, QStringLiteral("0.25"), [&] { app->click(QStringLiteral("segment_SOL")); });
    // Nothing holds this submission, so the error comes straight back after signing.
    app->click(QStringLiteral("signButton"));
    // The already-processed error must lead to the held-by-server wording, with the same signature
    // the app then looked up.
    ASSERT_TRUE(waitUntil([&] {
        return app->shows(QStringLiteral("unknownView"))
            && app->text(QStringLiteral("unknownMessage")).toStdString()
                   == SendOutcomeUnknown("transaction " + signatureLookedUp(), signatureLookedUp(),
                                         SendOutcomeUnknown::Reason::heldByServer)
                          .what();
    })) << app->visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(app->text(QStringLiteral("unknownIdentifier")).toStdString(), signatureLookedUp());
    EXPECT_FALSE(app->shows(QStringLiteral("signButton")));
    // The error is not shown as a failed send; only the may-still-go-through view appears.
    EXPECT_FALSE(app->shows(QStringLiteral("confirmError")));
    app->click(QStringLiteral("unknownDone"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendButton")); }));
    // Exactly one submission reached the node, so the app did not sign and resend after the error.
    EXPECT_EQ(sent.load(), 1);
}

} // namespace
} // namespace tarnwell::testing
