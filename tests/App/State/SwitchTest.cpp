/*
 * Checks AppState's per-chain network switches and its password unlock. A switch stores the new
 * network in preferences and clears the chain's balances, and it refreshes only when the chain is
 * configured. The Bitcoin switch first opens the vault with the given password and returns a
 * message on failure, leaving the network and preferences unchanged. Handlers on balancesChanged
 * record whether balances were present at each emit, which shows the clear coming before the
 * refresh.
 */
#include "AppStateFixture.h"

#include "App/SecretText.h"

#include <fstream>
#include <iterator>

namespace tarnwell::testing {
namespace {

TEST_F(AppStateTest, TronSwitchStoresClearsAndRefreshesKeepingTheAddress)
{
    auto state = makeState();
    state->tronService()->configure(testPhrase);
    {
        auto step = state->refreshTronAsync();
        await(std::move(step));
    }
    ASSERT_TRUE(state->tron().balances());
    // {false, true} means the switch cleared the balances first and then refreshed, ending at 42
    // sun from the mainnet reply.
    std::vector<bool> balancesPresent;
    QObject::connect(&state->tron(), &ChainState::balancesChanged,
                     [&] { balancesPresent.push_back(state->tron().balances().has_value()); });
    {
        auto step = state->switchTronNetworkAsync(tron::Network::mainnet);
        await(std::move(step));
    }
    EXPECT_EQ(prefs->text(std::string(TronService::networkKey)), std::optional<std::string>("mainnet"));
    EXPECT_EQ(state->tron().network().rawValue(), "mainnet");
    EXPECT_EQ(balancesPresent, (std::vector<bool>{false, true}));
    EXPECT_EQ(state->tron().balances()->trxSun, 42u);
}

TEST_F(AppStateTest, SwitchingAnUnconfiguredChainOnlyStoresAndClears)
{
    auto state = makeState();
    // solFails is set, yet no /sol request is made, which shows an unconfigured chain is stored
    // and cleared without a refresh.
    solFails = true;
    {
        auto step = state->switchSolanaNetworkAsync(sol::Network::mainnet);
        await(std::move(step));
    }
    EXPECT_EQ(prefs->text(std::string(SolanaService::networkKey)), std::optional<std::string>("mainnet"));
    EXPECT_EQ(state->solana().network().rawValue(), "mainnet");
    EXPECT_FALSE(state->solana().balances());
    EXPECT_EQ(requests("/sol"), 0u);
    // The same network again still clears and refreshes.
    state->tonService()->configure(testPhrase);
    {
        auto step = state->switchTONNetworkAsync(ton::Network::testnet);
        await(std::move(step));
    }
    EXPECT_TRUE(state->ton().balances());
    // One /ton request shows the refresh ran for the now-configured chain.
    EXPECT_EQ(requests("/ton"), 1u);
}

TEST_F(AppStateTest, BitcoinSwitchWithWrongPasswordChangesNothing)
{
    // The vault is sealed under testPassword. A wrong password returns "Incorrect password."
    // before the Bitcoin backend is touched, so switchCalls stays 0 and no network key is written.
    sealedWallet();
    auto state = makeState();
    bitcoin->configured = true;
    const auto message = [&] {
        auto step = state->switchBitcoinNetworkAsync(btc::Network::mainnet, SecureString("wrong"));
        return await(std::move(step));
    }();
    EXPECT_EQ(message, std::optional<std::string>("Incorrect password."));
    EXPECT_EQ(bitcoin->switchCalls, 0);
    EXPECT_EQ(state->bitcoin().network().rawValue(), "signet");
    EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.network"));
}

TEST_F(AppStateTest, BitcoinSwitchFailureOfTheWalletIsReturnedUnchanged)
{
    sealedWallet();
    auto state = makeState();
    // The backend's error is passed back word for word, the network stays signet, and no chain
    // error is set.
    bitcoin->switchError = "Could not open the wallet database.";
    const auto message = [&] {
        auto step = state->switchBitcoinNetworkAsync(btc::Network::mainnet, SecureString(testPassword));
        return await(std::move(step));
    }();
    EXPECT_EQ(message, std::optional<std::string>("Could not open the wallet database."));
    EXPECT_EQ(state->bitcoin().network().rawValue(), "signet");
    EXPECT_FALSE(state->bitcoin().error());
}

TEST_F(AppStateTest, BitcoinSwitchPublishesTheNetworkAndSyncsAfresh)
{
    sealedWallet();
    auto state = makeState();
    bitcoin->configured = true;
    {
        auto step = state->refreshBitcoinAsync();
        await(std::move(step));
    }
    ASSERT_TRUE(state->bitcoin().balances());
    std::vector<bool> seen;
    QObject::connect(&state->bitcoin(), &ChainState::balancesChanged,
                     [&] { seen.push_back(state->bitcoin().balances().has_value()); });
    const auto message = [&] {
        auto step = state->switchBitcoinNetworkAsync(btc::Network::mainnet, SecureString(testPassword));
        return await(std::move(step));
    }();
    EXPECT_FALSE(message);
    EXPECT_EQ(state->bitcoin().network().rawValue(), "mainnet");
    // The balances are cleared by the switch and then filled again by the fresh sync.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_EQ(bitcoin->switchCalls, 1);
    EXPECT_FALSE(state->bitcoin().syncing());
}

TEST_F(AppStateTest, UnlockWithPasswordOpensTheVaultOffTheInterfaceThread)
{
    const auto wallet = sealedWallet();
    auto state = makeState();
    {
        // A wrong password leaves the phase Locked. The right one unlocks, sets the sealed
        // wallet's address and starts refreshing.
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
    // The vault is sealed with a line break in the password, so typing the password without the
    // break fails.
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
        // securePassword reads the field object's text property, which here holds the line break,
        // so the pasted form opens the vault.
        auto step = state->unlockAsync(securePassword(&field));
        EXPECT_FALSE(await(std::move(step)));
    }
    ASSERT_EQ(state->phase(), AppState::Phase::Unlocked);
    ASSERT_TRUE(waitUntil([&] { return state->bitcoin().balances().has_value() && !timer->pending.empty(); }));
    {
        auto step = state->switchBitcoinNetworkAsync(btc::Network::mainnet, securePassword(&field));
        EXPECT_EQ(await(std::move(step)), std::nullopt);
    }
    EXPECT_EQ(bitcoin->switchCalls, 1);
    // The vault file's bytes match those read before, so neither the unlock nor the switch sealed
    // it again.
    EXPECT_EQ(sealed(), before);
}

} // namespace
} // namespace tarnwell::testing
