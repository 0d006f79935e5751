#include "AppStateFixture.h"

#include "App/SecretText.h"

#include <fstream>
#include <iterator>

namespace tarnwell::testing {
namespace {

TEST_F(AppStateTest, TronSwitchStoresClearsAndRefreshesKeepingTheAddress)
{
    auto state = makeState();
    state->service<tron::Network>()->configure(testPhrase);
    {
        auto step = state->chain<tron::Network>().refresh();
        await(std::move(step));
    }
    ASSERT_TRUE(state->chain<tron::Network>().balances());
    std::vector<bool> balancesPresent;
    QObject::connect(&state->chain<tron::Network>(), &ChainState::balancesChanged,
                     [&] { balancesPresent.push_back(state->chain<tron::Network>().balances().has_value()); });
    {
        auto step = state->chain<tron::Network>().switchTo(tron::Network::mainnet);
        await(std::move(step));
    }
    EXPECT_EQ(prefs->text(std::string(TronService::networkKey)), std::optional<std::string>("mainnet"));
    EXPECT_EQ(state->chain<tron::Network>().network().rawValue(), "mainnet");
    EXPECT_EQ(balancesPresent, (std::vector<bool>{false, true}));
    EXPECT_EQ(state->chain<tron::Network>().balances()->trxSun, 42u);
}

TEST_F(AppStateTest, SwitchingAnUnconfiguredChainOnlyStoresAndClears)
{
    auto state = makeState();
    solFails = true;
    {
        auto step = state->chain<sol::Network>().switchTo(sol::Network::mainnet);
        await(std::move(step));
    }
    EXPECT_EQ(prefs->text(std::string(SolanaService::networkKey)), std::optional<std::string>("mainnet"));
    EXPECT_EQ(state->chain<sol::Network>().network().rawValue(), "mainnet");
    EXPECT_FALSE(state->chain<sol::Network>().balances());
    EXPECT_EQ(requests("/sol"), 0u);
    // The same network again still clears and refreshes.
    state->service<ton::Network>()->configure(testPhrase);
    {
        auto step = state->chain<ton::Network>().switchTo(ton::Network::testnet);
        await(std::move(step));
    }
    EXPECT_TRUE(state->chain<ton::Network>().balances());
    EXPECT_EQ(requests("/ton"), 1u);
}

TEST_F(AppStateTest, BitcoinSwitchWithWrongPasswordChangesNothing)
{
    sealedWallet();
    auto state = makeState();
    bitcoin->configured = true;
    const auto message = [&] {
        auto step = state->switchBitcoinNetworkAsync(btc::Network::mainnet, SecureString("wrong"));
        return await(std::move(step));
    }();
    EXPECT_EQ(message, std::optional<std::string>("Incorrect password."));
    EXPECT_EQ(bitcoin->switchCalls, 0);
    EXPECT_EQ(state->chain<btc::Network>().network().rawValue(), "signet");
    EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.network"));
}

TEST_F(AppStateTest, BitcoinSwitchFailureOfTheWalletIsReturnedUnchanged)
{
    sealedWallet();
    auto state = makeState();
    bitcoin->switchError = "Could not open the wallet database.";
    const auto message = [&] {
        auto step = state->switchBitcoinNetworkAsync(btc::Network::mainnet, SecureString(testPassword));
        return await(std::move(step));
    }();
    EXPECT_EQ(message, std::optional<std::string>("Could not open the wallet database."));
    EXPECT_EQ(state->chain<btc::Network>().network().rawValue(), "signet");
    EXPECT_FALSE(state->chain<btc::Network>().error());
}

TEST_F(AppStateTest, BitcoinSwitchPublishesTheNetworkAndSyncsAfresh)
{
    sealedWallet();
    auto state = makeState();
    bitcoin->configured = true;
    {
        auto step = state->chain<btc::Network>().refresh();
        await(std::move(step));
    }
    ASSERT_TRUE(state->chain<btc::Network>().balances());
    std::vector<bool> seen;
    QObject::connect(&state->chain<btc::Network>(), &ChainState::balancesChanged,
                     [&] { seen.push_back(state->chain<btc::Network>().balances().has_value()); });
    const auto message = [&] {
        auto step = state->switchBitcoinNetworkAsync(btc::Network::mainnet, SecureString(testPassword));
        return await(std::move(step));
    }();
    EXPECT_FALSE(message);
    EXPECT_EQ(state->chain<btc::Network>().network().rawValue(), "mainnet");
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_EQ(bitcoin->switchCalls, 1);
    EXPECT_FALSE(state->chain<btc::Network>().syncing());
}

TEST_F(AppStateTest, UnlockWithPasswordOpensTheVaultOffTheInterfaceThread)
{
    const auto wallet = sealedWallet();
    auto state = makeState();
    {
        auto step = state->unlockAsync(SecureString("nope"));
        EXPECT_EQ(await(std::move(step)), std::optional<std::string>("Incorrect password."));
    }
    EXPECT_EQ(state->phase(), AppState::Phase::Locked);
    {
        auto step = state->unlockAsync(SecureString(testPassword));
        EXPECT_FALSE(await(std::move(step)));
    }
    EXPECT_EQ(state->phase(), AppState::Phase::Unlocked);
    EXPECT_EQ(state->address(), std::optional<std::string>(wallet.address));
    ASSERT_TRUE(waitUntil([&] { return state->balancesLoaded() && !timer->pending.empty(); }));
}

// A vault an earlier build sealed under a pasted line break: pasted again with it, the password
// opens the vault for the unlock and for the Bitcoin switch, and the vault is not sealed again.
TEST_F(AppStateTest, APasswordPastedWithTheLineBreakItWasSealedWithOpensTheVault)
{
    keyManager->saveWallet(testPhrase, "pass\nword");
    const auto sealed = [&] {
        std::ifstream file(keyManager->vaultURL());
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string before = sealed();
    QObject field;
    field.setProperty("text", QStringLiteral("pass\nword"));
    auto state = makeState();
    {
        auto step = state->unlockAsync(SecureString("password"));
        EXPECT_EQ(await(std::move(step)), std::optional<std::string>("Incorrect password."));
    }
    {
        auto step = state->unlockAsync(securePassword(&field));
        EXPECT_FALSE(await(std::move(step)));
    }
    ASSERT_EQ(state->phase(), AppState::Phase::Unlocked);
    ASSERT_TRUE(
        waitUntil([&] { return state->chain<btc::Network>().balances().has_value() && !timer->pending.empty(); }));
    {
        auto step = state->switchBitcoinNetworkAsync(btc::Network::mainnet, securePassword(&field));
        EXPECT_EQ(await(std::move(step)), std::nullopt);
    }
    EXPECT_EQ(bitcoin->switchCalls, 1);
    EXPECT_EQ(sealed(), before);
}

} // namespace
} // namespace tarnwell::testing
