/*
 * Checks that building an AppState only reads what is already there, the stored preferences, the
 * vault file, the history file and each chain's starting network, and writes no preference and
 * sends no request. Each case first arranges the fixture's folder or preferences, then builds a
 * new state with makeState and reads its published fields. Further cases check that QML cannot
 * write the currency, that each rpc() call hands out a new client over the fixture server's "/evm"
 * endpoint, and that the production Bitcoin backend keeps its database files and scan flags under
 * the data folder.
 */
#include "AppStateFixture.h"

#include "Chains/Ethereum/Balances.h"
#include "Utils/BigUInt.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <filesystem>
#include <functional>

namespace tarnwell::testing {
namespace {

TEST_F(AppStateTest, ConstructionReadsThePreferencesAndWritesNone)
{
    // One row per preference set: each of the three keys is either left unset (empty optional) or
    // stored with the given value, and the state must read the expected network, price switch and
    // currency from it.
    struct Case {
        const char* name;
        std::optional<PreferenceValue> network, enabled, fiat;
        EvmNetwork expectedNetwork;
        bool expectedEnabled;
        std::string expectedFiat;
    };
    // Values of the wrong type or spelling fall back to the default one key at a time. "Polygon"
    // with a capital letter stays on baseSepolia while the true and "GBP" beside it are read. The
    // string "false" is not a boolean, so prices stay enabled. Integers for all three keys give
    // all three defaults.
    const Case cases[] = {
        {"nothing stored", {}, {}, {}, EvmNetwork::baseSepolia, true, "USD"},
        {"polygon", std::string("polygon"), false, std::string("EUR"), EvmNetwork::polygon, false, "EUR"},
        {"wrong case", std::string("Polygon"), true, std::string("GBP"), EvmNetwork::baseSepolia, true, "GBP"},
        {"other chain", std::string("solana"), std::string("false"), {}, EvmNetwork::baseSepolia, true, "USD"},
        {"number for network", std::int64_t{3}, std::int64_t{0}, std::int64_t{1}, EvmNetwork::baseSepolia, true, "USD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, so values stored by an earlier row cannot leak into this one.
        prefs = std::make_shared<MemoryPreferences>();
        const std::pair<const char*, const std::optional<PreferenceValue>*> stored[] = {
            {AppState::networkKey, &c.network},
            {PriceService::enabledKey, &c.enabled},
            {PriceService::fiatKey, &c.fiat}};
        // Only keys that hold a value are written; the others stay absent, so the state sees an
        // unset key rather than an empty value.
        for (const auto& [key, value] : stored)
            if (*value) prefs->set(key, **value);
        auto state = makeState();
        EXPECT_EQ(state->network(), c.expectedNetwork);
        EXPECT_EQ(state->pricesEnabled(), c.expectedEnabled);
        EXPECT_EQ(state->fiatCurrency(), c.expectedFiat);
        // Compares each key, absent ones included, with what the row stored, so construction
        // neither filled in a default nor rewrote a stored value.
        for (const auto& [key, value] : stored) EXPECT_EQ(prefs->value(key), *value) << key;
        EXPECT_FALSE(state->isPolling());
    }
    // Counted over all five rows: building a state sends nothing to the local server.
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(AppStateTest, PhaseFollowsTheVaultFileOnly)
{
    // The vault path the key manager uses. The steps below share one folder and run in order, so
    // each builds on the one before it.
    const std::filesystem::path vault = keyManager->vaultURL();
    // Each step changes the folder, then a new state reads it.
    struct Step {
        const char* name;
        std::function<void()> change;
        AppState::Phase phase;
    };
    const Step steps[] = {
        {"an empty folder", [] {}, AppState::Phase::Onboarding},
        {"other files of the wallet",
         [&] {
             writeFile(folder.path() / "history.json", "[]");
             prefs->set(AppState::networkKey, std::string("polygon"));
         },
         AppState::Phase::Onboarding},
        // It is read only when unlocking: even an unreadable file asks for the password.
        {"the vault file appears", [&] { writeFile(vault, "not a vault"); }, AppState::Phase::Locked},
        {"the vault file goes", [&] { std::filesystem::remove(vault); }, AppState::Phase::Onboarding},
    };
    // Nothing is reset between steps: the history file and the stored network of the second step
    // are still present when the vault appears and goes, so only the vault decides the phase.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(makeState()->phase(), step.phase);
    }
}

// The currency is chosen in the settings sheet only: QML reads it from the state, never writes it there.
TEST_F(AppStateTest, TheCurrencyIsReadOnlyForQml)
{
    prefs->set(PriceService::fiatKey, std::string("GBP"));
    const auto state = makeState();
    int changes = 0;
    QObject::connect(state.get(), &AppState::fiatCurrencyChanged, [&] { ++changes; });
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The component takes the state as a required property and tries to assign its currency,
    // catching any error into failure instead of letting the call throw.
    component.setData(R"(
        import QtQml
        QtObject {
            required property QtObject state
            property string failure
            function write() {
                try { state.fiatCurrency = "EUR" } catch (e) { failure = e.message }
            }
        }
    )",
                      QUrl());
    const std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue<QObject*>(state.get())}}));
    // A null object means the QML failed to compile or the required property was not set; the
    // component's error text explains which.
    ASSERT_TRUE(object) << component.errorString().toStdString();

    QMetaObject::invokeMethod(object.get(), "write");
    // QML has no property of the currency to write: Settings changes it through its controller.
    EXPECT_EQ(state->metaObject()->indexOfProperty("fiatCurrency"), -1);
    EXPECT_EQ(state->fiatCurrency(), "GBP");
    // The connected counter stays at zero: the attempt emitted no change signal.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(prefs->value(PriceService::fiatKey), PreferenceValue(std::string("GBP")));
}

TEST_F(AppStateTest, FreshStateStartsEveryChainOnItsTestNetwork)
{
    // A stored Solana mainnet choice is not used: the test-network check below still expects
    // devnet.
    prefs->set(std::string(SolanaService::networkKey), std::string("mainnet"));
    auto state = makeState();
    EXPECT_EQ(state->chain<sol::Network>().network().rawValue(), "devnet");
    EXPECT_EQ(state->chain<ton::Network>().network().rawValue(), "testnet");
    EXPECT_EQ(state->chain<tron::Network>().network().rawValue(), "nile");
    EXPECT_EQ(state->chain<xrpl::Network>().network().rawValue(), "testnet");
    EXPECT_EQ(state->chain<btc::Network>().network().rawValue(), "signet");
    EXPECT_FALSE(state->address());
    EXPECT_FALSE(state->chain<sol::Network>().balances());
    // With no wallet the EVM balance reads zero wei, and balancesLoaded stays false so that zero
    // is not taken for a fetched balance.
    EXPECT_EQ(bigint::toDecimal(state->balances().ethWei), "0");
    EXPECT_FALSE(state->balancesLoaded());
}

TEST_F(AppStateTest, HistoryComesFromTheFile)
{
    EXPECT_TRUE(makeState()->history().empty());
    const auto record = TransactionRecord::make("0xabc", Asset::native(), "5",
                                                "0x0000000000000000000000000000000000000001", EvmNetwork::baseSepolia,
                                                TransactionRecord::Status::confirmed, std::chrono::system_clock::now());
    // Saved through the fixture's store in the same folder, so the next state reads this record
    // from its file.
    historyStore->save({record});
    auto state = makeState();
    ASSERT_EQ(state->history().size(), 1u);
    EXPECT_EQ(state->history()[0].hash, "0xabc");
    const TransactionRecord& read = state->history()[0];
    EXPECT_EQ(statusText(read.status), "confirmed");
    EXPECT_EQ(rawValue(read.network), "baseSepolia");
    EXPECT_EQ(read.amountUnits, "5");
    // The timestamp survived the round trip and did not come back as the epoch default.
    EXPECT_NE(read.date, std::chrono::system_clock::time_point{});
}

TEST_F(AppStateTest, EachRpcCallGivesAFreshClientOverTheEndpoints)
{
    auto state = makeState();
    auto first = state->rpc();
    auto second = state->rpc();
    // Two calls give two distinct client objects rather than one shared client.
    EXPECT_NE(first.get(), second.get());
    ASSERT_FALSE(first->urls().empty());
    // The first endpoint is the fixture server's base URL with the EVM path, where the fixture's
    // EVM handler answers.
    EXPECT_EQ(first->urls().front(), server.baseUrl() + "/evm");
}

} // namespace
} // namespace tarnwell::testing

namespace tarnwell::testing {
namespace {

TEST_F(AppStateTest, ProductionBitcoinBackendWrapsTheServiceInTheDataFolder)
{
    // The production factory, given only the folder, HTTP client, preferences and clock.
    auto backend = makeBitcoinBackend(folder.path(), defaultHttpClient(), prefs, clock);
    ASSERT_TRUE(backend->service());
    EXPECT_EQ(backend->service()->dataDir(), folder.path());
    EXPECT_FALSE(backend->isConfigured());
    // A fresh backend has no wallet and starts on signet.
    EXPECT_EQ(backend->currentNetwork(), btc::Network::signet);
    EXPECT_EQ(BitcoinBackend::databaseFileName(btc::Network::mainnet), "btcwallet-mainnet.sqlite");
    EXPECT_EQ(BitcoinBackend::scanFlagKey(btc::Network::signet), "tarnwell.bitcoin.scanned.signet");
    // The backend's file names and scan flag keys agree with the service's own, so either side
    // finds what the other wrote.
    EXPECT_EQ(BitcoinBackend::scanFlagKey(btc::Network::mainnet), BitcoinService::scanFlagKey(btc::Network::mainnet));
    EXPECT_EQ(folder.path() / BitcoinBackend::databaseFileName(btc::Network::signet),
              BitcoinService::databasePath(folder.path(), btc::Network::signet));
}

} // namespace
} // namespace tarnwell::testing
