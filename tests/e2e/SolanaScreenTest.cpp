// The Solana screen over a local node that executes what it is sent (solana-bankrun):
// balances, a SOL send through the form to the node, a USDC send reviewed.

#include "e2e/E2eFixture.h"

#include "Chains/Solana/PublicKey.h"
#include "Chains/Solana/RpcClient.h"
#include "Platform/Crypto.h"
#include "Services/Solana/BankrunNode.h"
#include "Services/SolanaService.h"
#include "fakes/SolanaFixtures.h"

namespace tarnwell::testing {
namespace {

class SolanaScreenTest : public E2eTest {
protected:
    void SetUp() override
    {
        node = std::make_unique<BankrunNode>(std::vector<std::string>{
            "--wallet", solanaFixtures()["address"].get<std::string>(), "--mint",
            std::string(SolanaService::SOLNetwork(SolanaService::SOLNetwork::devnet).usdcMint()), "--lamports",
            "10000000000", "--usdc", "100000000"});
        ASSERT_FALSE(node->url().empty()) << node->error();
        solanaBase = node->url();
    }

    // Opens the screen's send form, fills it and asks for the review.
    void review(WalletWindow& app, const QString& asset, const QString& recipient, const QString& amount)
    {
        app.click(QStringLiteral("sendButton"));
        ASSERT_TRUE(waitFor([&] { return app.shows(QStringLiteral("recipientField")); }));
        app.click(QStringLiteral("segment_") + asset);
        app.type(QStringLiteral("recipientField"), recipient);
        app.type(QStringLiteral("amountField"), amount);
        app.screenshot(QStringLiteral("solana-form-") + asset);
        app.click(QStringLiteral("reviewButton"));
        ASSERT_TRUE(waitFor([&] { return app.shows(QStringLiteral("signButton")); }))
            << app.text(QStringLiteral("formError")).toStdString();
        app.screenshot(QStringLiteral("solana-review-") + asset);
    }

    std::unique_ptr<BankrunNode> node;
};

TEST_F(SolanaScreenTest, BalancesASOLSendThatReachesTheNodeAndAUSDCReview)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    ASSERT_TRUE(waitFor([&] { return app->state().solAddress().has_value(); }));
    EXPECT_EQ(app->state().solAddress(), solanaFixtures()["address"].get<std::string>());
    app->click(QStringLiteral("otherChainsButton"));
    app->click(QStringLiteral("menuSolana"));
    ASSERT_TRUE(waitFor([&] { return app->text(QStringLiteral("solBalance")) == QStringLiteral("10 SOL"); }))
        << app->visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(app->text(QStringLiteral("usdcBalance")), QStringLiteral("100"));
    app->screenshot(QStringLiteral("solana-overview"));

    // A never-used address, so the node's balance for it is exactly what was sent.
    const std::string label = "e2e recipient";
    const auto recipient = sol::PublicKey::fromBytes(crypto::sha256(Bytes(label.begin(), label.end())))->toBase58();
    review(*app, QStringLiteral("SOL"), QString::fromStdString(recipient), QStringLiteral("0.25"));
    EXPECT_EQ(app->text(QStringLiteral("confirmRecipient")), QString::fromStdString(recipient));
    EXPECT_EQ(app->text(QStringLiteral("confirmAmount")), QStringLiteral("0.25 SOL"));
    EXPECT_EQ(app->text(QStringLiteral("confirmNetwork")), QStringLiteral("Solana Devnet"));
    app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("sentView")); }))
        << app->text(QStringLiteral("confirmError")).toStdString();
    app->screenshot(QStringLiteral("solana-sent"));
    sol::RpcClient rpc(defaultHttpClient(), node->url());
    EXPECT_EQ(rpc.getBalance(sol::PublicKey::parse(recipient)), 250'000'000u);
    app->click(QStringLiteral("sentDone"));

    // USDC to the same address: reviewed, with the note that its token account is created.
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("sendButton")); }));
    review(*app, QStringLiteral("USDC"), QString::fromStdString(recipient), QStringLiteral("12.5"));
    EXPECT_EQ(app->text(QStringLiteral("confirmAmount")), QStringLiteral("12.5 USDC"));
    EXPECT_TRUE(app->shows(QStringLiteral("tokenAccountNote")));
    app->click(QStringLiteral("confirmBack"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("reviewButton")); }));
}

} // namespace
} // namespace tarnwell::testing
