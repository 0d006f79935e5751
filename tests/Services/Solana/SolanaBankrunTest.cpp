/*
 * Runs SolanaService end to end against a BankrunNode that is started once for the whole suite,
 * with the fixture address funded with startLamports and startUsdc of the devnet USDC mint. Each
 * test builds a fresh service whose mainnet and fallback endpoints point at local port 1, so only
 * the node, given as the devnet endpoint, can answer. Each test also gets an RpcClient that reads
 * balances straight from the node. Because the node and its ledger outlive each test, every test
 * measures changes from balances it fetched itself and sends to its own fresh addresses.
 */
#include "BankrunNode.h"
#include "Chains/Hd/Base58.h"
#include "Chains/Solana/ProgramAddress.h"
#include "Chains/Solana/Programs.h"
#include "Chains/Solana/RpcClient.h"
#include "Chains/Solana/SolanaError.h"
#include "Platform/Crypto.h"
#include "Platform/Preferences.h"
#include "Services/SolanaService.h"
#include "fakes/SolanaFixtures.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using tarnwell::testing::BankrunNode;
using tarnwell::testing::solanaFixtures;

namespace {

const std::string phrase = solanaFixtures()["phrase"].get<std::string>();
constexpr std::uint64_t startLamports = 10'000'000'000;
constexpr std::uint64_t startUsdc = 100'000'000;
// rent is what creating a recipient's USDC token account costs the sender, and fee is what one
// signature costs; the tests expect estimateSend to predict both exactly and the node to charge
// exactly these.
constexpr std::uint64_t rent = 2'039'280;
constexpr std::uint64_t fee = 5'000;

// A fresh, never-used wallet address per test.
std::string freshAddress(const std::string& label)
{
    // Hashing the label gives 32 bytes that are used directly as the key, so each label names one
    // stable address, different for different labels.
    Bytes seed(label.begin(), label.end());
    return sol::PublicKey::fromBytes(crypto::sha256(seed))->toBase58();
}

class SolanaBankrun : public ::testing::Test {
protected:
    // Starting may fail; the failure is not raised here but kept in error(), which SetUp then
    // reports at the start of each test.
    static void SetUpTestSuite()
    {
        node = std::make_unique<BankrunNode>(
            std::vector<std::string>{"--wallet", solanaFixtures()["address"].get<std::string>(), "--mint",
                                     std::string(sol::Network(sol::Network::devnet).usdcMint()), "--lamports",
                                     std::to_string(startLamports), "--usdc", std::to_string(startUsdc)});
    }
    static void TearDownTestSuite() { node.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(node && !node->url().empty()) << (node ? node->error() : "");
        // Mainnet and fallback go to port 1 on the local host, so any request sent there fails to
        // connect instead of reaching a public network.
        service = std::make_unique<SolanaService>(
            defaultHttpClient(), std::make_shared<MemoryPreferences>(),
            SolanaService::Endpoints{"http://127.0.0.1:1/", "http://127.0.0.1:1/", node->url()});
        service->configure(phrase);
        rpc = std::make_unique<sol::RpcClient>(defaultHttpClient(), node->url());
    }

    std::uint64_t lamportsOf(const std::string& address) { return rpc->getBalance(sol::PublicKey::parse(address)); }
    std::string tokenAccountOf(const std::string& wallet)
    {
        return sol::associatedTokenAddress(sol::PublicKey::parse(wallet),
                                           sol::PublicKey::parse(sol::Network(sol::Network::devnet).usdcMint()),
                                           sol::programs::tokenProgram)
            .toBase58();
    }
    std::uint64_t unitsOf(const std::string& wallet)
    {
        // The node gives the token amount as decimal text, which is read here with stoull.
        return std::stoull(rpc->getTokenAccountBalance(sol::PublicKey::parse(tokenAccountOf(wallet))));
    }

    static inline std::unique_ptr<BankrunNode> node;
    std::unique_ptr<SolanaService> service;
    std::unique_ptr<sol::RpcClient> rpc;
};

} // namespace

// Worked example: sending 1'234'567 lamports takes 1'234'567 + 5'000 = 1'239'567 from the sender,
// while the recipient ends with exactly 1'234'567 and USDC stays put.
TEST_F(SolanaBankrun, SolTransferMovesExactlyTheAmountAndTheFee)
{
    const std::string own = *service->publicAddress();
    const std::string to = freshAddress("bankrun sol recipient");
    auto before = service->fetchBalances();

    auto prepared = service->estimateSend(to, 1'234'567, false);
    EXPECT_EQ(prepared.estimatedFeeLamports, fee);
    std::string signature = service->send(prepared, phrase);
    auto signatureBytes = hd::base58::decode(signature);
    ASSERT_TRUE(signatureBytes);
    EXPECT_EQ(signatureBytes->size(), 64u);

    auto after = service->fetchBalances();
    EXPECT_EQ(before.lamports - after.lamports, 1'234'567 + fee);
    EXPECT_EQ(after.usdcUnits, before.usdcUnits);
    EXPECT_EQ(lamportsOf(to), 1'234'567u);
    // Cross-checks the service's own balance reading against a direct RPC query.
    EXPECT_EQ(lamportsOf(own), after.lamports);
}

// Worked example: the first 2'500'000-unit send to a fresh wallet costs rent + fee = 2'044'280
// lamports, and the second send of 500'000 units costs 5'000 and leaves the recipient holding
// 3'000'000.
TEST_F(SolanaBankrun, UsdcTransferCreatesTheRecipientsAccountAndPaysItsRent)
{
    const std::string to = freshAddress("bankrun usdc recipient");
    auto before = service->fetchBalances();

    auto prepared = service->estimateSend(to, 2'500'000, true);
    EXPECT_TRUE(prepared.createsTokenAccount);
    EXPECT_EQ(prepared.estimatedFeeLamports, rent + fee);
    service->send(prepared, phrase);

    auto after = service->fetchBalances();
    EXPECT_EQ(before.lamports - after.lamports, rent + fee);
    EXPECT_EQ(before.usdcUnits - after.usdcUnits, 2'500'000u);
    EXPECT_EQ(unitsOf(to), 2'500'000u);
    // The rent ends up as the new token account's own lamports, not as the wallet's.
    EXPECT_EQ(lamportsOf(tokenAccountOf(to)), rent);
    EXPECT_EQ(lamportsOf(to), 0u); // the wallet itself stays unfunded

    // Now the account exists: the next transfer pays only the fee.
    auto again = service->estimateSend(to, 500'000, true);
    EXPECT_FALSE(again.createsTokenAccount);
    EXPECT_EQ(again.estimatedFeeLamports, fee);
    service->send(again, phrase);
    auto last = service->fetchBalances();
    EXPECT_EQ(after.lamports - last.lamports, fee);
    EXPECT_EQ(unitsOf(to), 3'000'000u);
}

TEST_F(SolanaBankrun, RefusedSendsMoveNothing)
{
    auto before = service->fetchBalances();
    const std::string mint(sol::Network(sol::Network::devnet).usdcMint());
    auto toMint = service->estimateSend(mint, 1'000, false);
    EXPECT_THROW(service->send(toMint, phrase), sol::SolanaError);
    auto toSelf = service->estimateSend(*service->publicAddress(), 1'000, false);
    EXPECT_THROW(service->send(toSelf, phrase), sol::SolanaError);
    auto usdcToSelf = service->estimateSend(*service->publicAddress(), 1'000, true);
    EXPECT_THROW(service->send(usdcToSelf, phrase), sol::SolanaError);
    // More than the balance: the node's own refusal passes through.
    auto tooMuch = service->estimateSend(freshAddress("bankrun too much"), before.lamports + 1, false);
    // A SOL estimate asks the node nothing, so one lamport over the balance is caught only by the
    // node's simulation at send time.
    try {
        service->send(tooMuch, phrase);
        ADD_FAILURE();
    } catch (const sol::SolanaError& error) {
        EXPECT_EQ(error.kind(), sol::SolanaError::Kind::rpc);
        EXPECT_NE(std::string(error.what()).find("Transaction simulation failed"), std::string::npos) << error.what();
    }
    // No refused send changed either balance, so none of them was charged a fee.
    EXPECT_EQ(service->fetchBalances(), before);
}
