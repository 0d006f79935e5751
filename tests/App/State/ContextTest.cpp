/*
 * Each test holds a refresh's request on one of the fixture's gates, changes the context the
 * refresh was started in, then releases the held answer and checks it was dropped. Signal
 * recorders are connected only after the request has arrived, so they see only what is published
 * from the change on; neither the old result nor the old failure may appear among them. The cases
 * cover EVM balances, prices, a currency switch over a stale cache, the four account chains
 * through a table of member pointers into the fixture, and Bitcoin through the fake backend's sync
 * gate. Every case ends by destroying its state and settling, so its late work cannot reach the
 * next case.
 */
#include "AppStateFixture.h"

#include "Chains/Ethereum/Balances.h"

#include <fstream>

// Every refresh publishes only into the context it was started for: a result or failure
// that ends after the network, the currency, the chain's network or the wallet session
// changed is dropped, whatever it says. Each case holds the refresh on the wire, makes the
// change, then lets the old answer through.

namespace tarnwell::testing {
namespace {

using namespace std::chrono_literals;

struct EvmCase {
    const char* name;
    // Sets evmFails while the refresh is held, so the old answer is an RPC failure.
    bool oldFails;        // the held answer is a failure
    bool toPolygon;       // the change: the network (else the wallet is locked)
    // As a decimal string: 9000000000000000000 is the fixture's polygonWei, "0" the value after
    // locking.
    const char* finalWei; // what the balances read at the end
    bool finalLoaded;
};

TEST_F(AppStateTest, EvmResultsOfAnOldNetworkOrSessionAreDropped)
{
    // Base Sepolia answers evmWei (2 ETH in wei). After the switch, Polygon's 9 ETH must be the
    // final balance; after a lock, the balance is back to zero and not loaded.
    const EvmCase cases[] = {
        {"balance, then network", false, true, "9000000000000000000", true},
        {"failure, then network", true, true, "9000000000000000000", true},
        {"balance, then lock", false, false, "0", false},
        {"failure, then lock", true, false, "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets what the previous row left: an open gate, no failures, and no pending poll pause
        // from its state.
        evmGate.open();
        evmFails = false;
        timer->pending.clear();
        auto state = makeState();
        state->didUnlock(KeyManager::derive(testPhrase));
        // Waits for the first load and for the poll loop's pause, so the refresh started below is
        // the only EVM request still to come.
        ASSERT_TRUE(waitUntil([&] { return state->balancesLoaded() && !timer->pending.empty(); }));
        settle();
        evmFails = c.oldFails;
        evmGate.hold();
        const auto before = evmGate.arrived();
        auto held = state->refreshBalancesAsync();
        // The held refresh's request has reached the server and now waits on the gate.
        ASSERT_TRUE(arrivals(evmGate, before + 1));

        std::vector<std::string> weiSeen;
        std::vector<std::optional<std::string>> errorsSeen;
        // Connected only now, so the first load's publishing above is not recorded.
        QObject::connect(state.get(), &AppState::balancesChanged,
                         [&] { weiSeen.push_back(bigint::toDecimal(state->balances().ethWei)); });
        QObject::connect(state.get(), &AppState::balanceErrorChanged,
                         [&] { errorsSeen.push_back(state->balanceError()); });
        if (c.toPolygon)
            state->setNetwork(EvmNetwork::polygon);
        else
            state->lock();
        evmGate.open();
        await(std::move(held));
        settle();
        // Polygon's fresh fetch goes through the same gate ("/evm" and "/poly" share it), which is
        // open by now, so its 9 ETH is what remains.
        EXPECT_EQ(bigint::toDecimal(state->balances().ethWei), c.finalWei);
        EXPECT_EQ(state->balancesLoaded(), c.finalLoaded);
        EXPECT_FALSE(state->balanceError());
        for (const auto& error : errorsSeen)
            EXPECT_FALSE(error) << *error; // the old failure never showed, nor did a cancellation
        for (const auto& wei : weiSeen) EXPECT_NE(wei, "2000000000000000000"); // Base Sepolia's answer never showed
        // Destroys the state and runs the loop, so none of its background work is left to affect
        // the next row's state.
        state.reset();
        settle();
    }
}

TEST_F(AppStateTest, PricesOfAnOldCurrencyOrNetworkAreDropped)
{
    struct Case {
        const char* name;
        std::function<void(AppState&)> change;
        // The BTC price as QML reads it.
        const char* finalBTC; // empty: no prices
    };
    // Only the currency change still shows a price, the new currency's 2.25; turning prices off or
    // switching the network leaves none.
    const Case cases[] = {
        {"currency", [](AppState& s) { s.setFiatCurrency("EUR"); }, "2.25"},
        {"prices off", [](AppState& s) { s.setPricesEnabled(false); }, ""},
        {"network while locked", [](AppState& s) { s.setNetwork(EvmNetwork::polygon); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        priceGate.open();
        // The last case's answer is in the cache file, and fresh: age it past its 120 seconds.
        clock->setWallNow(clock->wallNow() + 121s);
        // Starts each row from the defaults (prices on, USD, no network choice), whatever the
        // previous row changed.
        prefs->remove(PriceService::enabledKey);
        prefs->remove(PriceService::fiatKey);
        prefs->remove(AppState::networkKey);
        auto state = makeState();
        priceGate.hold();
        const auto before = priceGate.arrived();
        auto held = state->refreshPricesAsync();
        ASSERT_TRUE(arrivals(priceGate, before + 1));
        std::vector<QString> btcSeen;
        // Records the BTC figure at every prices signal from the change on.
        QObject::connect(state.get(), &AppState::fiatPricesChanged,
                         [&] { btcSeen.push_back(state->fiatPricesQml().value("BTC").toString()); });
        c.change(*state);
        priceGate.open();
        await(std::move(held));
        settle();
        EXPECT_EQ(state->fiatPricesQml().value("BTC").toString(), QString(c.finalBTC));
        for (const auto& btc : btcSeen) EXPECT_NE(btc, "2.5"); // the US dollar answer never showed
        state.reset();
        settle();
    }
}

// A currency switch with old prices in the cache and the price server slow to answer: from
// the switch on, only figures of the new currency show, the cache's at once when it holds
// them, and the server's when it answers.
TEST_F(AppStateTest, CurrencySwitchNeverShowsTheOldCurrencysFigures)
{
    struct Case {
        const char* name;
        bool cacheHoldsEuro;
        const char* btcAtOnce; // empty: no prices until the server answers
    };
    const Case cases[] = {
        {"the cache holds the new currency", true, "1.25"},
        {"the cache lacks the new currency", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        priceGate.open();
        priceFails = false;
        prefs->remove(PriceService::fiatKey);
        // A cache an hour old with a US dollar and a Canadian dollar price for every coin, and a
        // euro price of 1.25 only in the first row.
        PriceService::Cache old{clock->wallNow() - std::chrono::hours(1), {}};
        for (const auto& id : PriceService::allCoinIDs()) {
            old.prices[id] = {{"usd", 1.5}, {"cad", 1.75}};
            if (c.cacheHoldsEuro) old.prices[id]["eur"] = 1.25;
        }
        // Replaces the previous row's cache file before writing this row's.
        std::filesystem::remove(folder.path() / "prices.json");
        {
            std::ofstream out(folder.path() / "prices.json");
            out << PriceService::encodeCache(old);
        }
        auto state = makeState();
        // The server is down: the old US dollar prices show.
        priceFails = true;
        await(state->refreshPricesAsync());
        ASSERT_EQ(state->fiatPricesQml().value("BTC").toString(), QStringLiteral("1.5"));
        priceFails = false;

        priceGate.hold();
        const auto before = priceGate.arrived();
        std::vector<std::pair<std::string, QString>> seen; // currency and BTC price at each signal
        const auto look = [&] {
            seen.emplace_back(state->fiatCurrency(), state->fiatPricesQml().value("BTC").toString());
        };
        QObject::connect(state.get(), &AppState::fiatCurrencyChanged, look);
        QObject::connect(state.get(), &AppState::fiatPricesChanged, look);
        // The switch to euros is made while the new price request is held.
        state->setFiatCurrency("EUR");
        // First row: the cache's 1.25 shows at once. Second row: nothing shows until the server
        // answers.
        EXPECT_EQ(state->fiatPricesQml().value("BTC").toString(), QString(c.btcAtOnce));
        ASSERT_TRUE(arrivals(priceGate, before + 1));
        EXPECT_EQ(state->fiatPricesQml().value("BTC").toString(),
                  QString(c.btcAtOnce)); // still, while the server waits
        priceGate.open();
        // The server's euro answer, 2.25, replaces whatever the cache gave.
        ASSERT_TRUE(
            waitUntil([&] { return state->fiatPricesQml().value("BTC").toString() == QStringLiteral("2.25"); }));
        ASSERT_FALSE(seen.empty());
        // At every currency or price signal the currency already read EUR, and the US dollar
        // figure never appeared under it.
        for (const auto& [currency, btc] : seen) {
            EXPECT_EQ(currency, "EUR");
            EXPECT_NE(btc, QStringLiteral("1.5")) << "a US dollar price under EUR";
        }
        state.reset();
        settle();
    }
}

// One chain: its service, how to refresh and switch it, and what its fields read.
struct ChainCase {
    const char* name;
    // Pointers to members of the fixture, so one loop can hold and fail each chain's own gate and
    // switch.
    Gate AppStateTest::*gate;
    std::atomic<bool> AppStateTest::*fails;
    // Configures the chain's service straight from the test phrase, without unlocking a wallet.
    std::function<void(AppState&)> configure;
    std::function<QCoro::Task<>(AppState&)> refresh;
    std::function<QCoro::Task<>(AppState&)> switchToMainnet;
    std::function<std::optional<std::uint64_t>(const AppState&)> balance; // the native amount
    std::function<std::optional<std::string>(const AppState&)> error;
    // The native amount the fixture's server answers on the test network and on the main network.
    std::uint64_t testnetBalance;
    std::uint64_t mainnetBalance;
};

std::vector<ChainCase> chainCases()
{
    return {
        {"solana", &AppStateTest::solGate, &AppStateTest::solFails,
         [](AppState& s) { s.solanaService()->configure(testPhrase); },
         [](AppState& s) { return s.refreshSolanaAsync(); },
         [](AppState& s) { return s.switchSolanaNetworkAsync(sol::Network::mainnet); },
         [](const AppState& s) {
             // The native amount from the published balances, or nullopt when none is published.
             return s.solana().balances() ? std::optional(s.solana().balances()->lamports) : std::nullopt;
         },
         [](const AppState& s) { return s.solana().error(); }, 1'500'000'000u, 7u},
        {"tron", &AppStateTest::tronGate, &AppStateTest::tronFails,
         [](AppState& s) { s.tronService()->configure(testPhrase); }, [](AppState& s) { return s.refreshTronAsync(); },
         [](AppState& s) { return s.switchTronNetworkAsync(tron::Network::mainnet); },
         [](const AppState& s) {
             return s.tron().balances() ? std::optional(s.tron().balances()->trxSun) : std::nullopt;
         },
         [](const AppState& s) { return s.tron().error(); }, 12'345'678u, 42u},
        {"xrpl", &AppStateTest::xrplGate, &AppStateTest::xrplFails,
         [](AppState& s) { s.xrplService()->configure(testPhrase); }, [](AppState& s) { return s.refreshXRPLAsync(); },
         [](AppState& s) { return s.switchXRPLNetworkAsync(xrpl::Network::mainnet); },
         [](const AppState& s) {
             return s.xrpl().balances() ? std::optional(s.xrpl().balances()->drops) : std::nullopt;
         },
         [](const AppState& s) { return s.xrpl().error(); }, 25'000'000u, 11'000'000u},
        {"ton", &AppStateTest::tonGate, &AppStateTest::tonFails,
         [](AppState& s) { s.tonService()->configure(testPhrase); }, [](AppState& s) { return s.refreshTONAsync(); },
         [](AppState& s) { return s.switchTONNetworkAsync(ton::Network::mainnet); },
         [](const AppState& s) {
             return s.ton().balances() ? std::optional(s.ton().balances()->nanotons) : std::nullopt;
         },
         [](const AppState& s) { return s.ton().error(); }, 3'000'000'000u, 4'000'000'000u},
    };
}

// Runs every chain against each change (switch to mainnet, lock, delete), with the held old answer
// being balances in one run and a failure in the other.
TEST_F(AppStateTest, ChainResultsOfAnOldNetworkOrSessionAreDropped)
{
    enum class Change { switchToMainnet, lock, deleteWallet };
    for (const auto& chain : chainCases()) {
        for (Change change : {Change::switchToMainnet, Change::lock, Change::deleteWallet}) {
            for (bool oldFails : {false, true}) {
                SCOPED_TRACE(std::string(chain.name)
                             + (change == Change::switchToMainnet ? " switch"
                                : change == Change::lock          ? " lock"
                                                                  : " delete")
                             + (oldFails ? ", old answer a failure" : ", old answer balances"));
                Gate& gate = this->*chain.gate;
                gate.open();
                // Each state starts with no stored network choice for any of the four chains.
                prefs->remove("tarnwell.solana.network");
                prefs->remove("tarnwell.tron.network");
                prefs->remove("tarnwell.xrpl.network");
                prefs->remove("tarnwell.ton.network");
                auto state = makeState();
                chain.configure(*state);
                // Arms the failure for the request about to be held.
                this->*chain.fails = oldFails;
                gate.hold();
                const auto before = gate.arrived();
                auto held = chain.refresh(*state);
                ASSERT_TRUE(arrivals(gate, before + 1));
                std::vector<std::optional<std::uint64_t>> seen;
                std::vector<std::optional<std::string>> errors;
                const auto record = [&] { seen.push_back(chain.balance(*state)); };
                const auto recordError = [&] { errors.push_back(chain.error(*state)); };
                // Recorders go on all four chains' objects, so a stray publish on any of them is
                // read through this chain's accessors.
                for (ChainState* chainState :
                     {state->solanaQml(), state->tronQml(), state->xrplQml(), state->tonQml()}) {
                    QObject::connect(chainState, &ChainState::balancesChanged, record);
                    QObject::connect(chainState, &ChainState::errorChanged, recordError);
                }
                std::optional<QCoro::Task<>> switching;
                if (change == Change::switchToMainnet) {
                    // The switch's own request must answer with balances, so only the held old
                    // answer carries the failure.
                    this->*chain.fails = false;
                    switching.emplace(chain.switchToMainnet(*state));
                    // The switch's own refresh asks the main network, held too.
                    ASSERT_TRUE(arrivals(gate, before + 2));
                } else if (change == Change::lock) {
                    state->lock();
                } else {
                    state->walletDeleted();
                }
                gate.open();
                await(std::move(held));
                if (switching) await(std::move(*switching));
                settle();
                // After the switch only the main network's amount remains; after a lock or delete
                // no balance remains.
                if (change == Change::switchToMainnet)
                    EXPECT_EQ(chain.balance(*state), std::optional(chain.mainnetBalance));
                else
                    EXPECT_EQ(chain.balance(*state), std::nullopt);
                EXPECT_FALSE(chain.error(*state));
                for (const auto& error : errors) EXPECT_FALSE(error) << *error;
                // The test-network amount was never published, even for a moment.
                for (const auto& value : seen) EXPECT_NE(value, std::optional(chain.testnetBalance));
                // Disarms the failure before the next run uses this chain's gate.
                this->*chain.fails = false;
                state.reset();
                settle();
            }
        }
    }
}

TEST_F(AppStateTest, BitcoinResultsOfAnOldNetworkOrSessionAreDropped)
{
    enum class Change { switchToMainnet, lock, deleteWallet };
    sealedWallet();
    for (Change change : {Change::switchToMainnet, Change::lock, Change::deleteWallet}) {
        SCOPED_TRACE(change == Change::switchToMainnet ? "switch" : change == Change::lock ? "lock" : "delete");
        // Under the fake backend's mutex: a configured signet wallet whose sync will report an
        // error, so the held old answer is a failure in every row.
        bitcoin->syncGate.open();
        {
            std::lock_guard lock(bitcoin->mutex);
            bitcoin->configured = true;
            bitcoin->network = btc::Network::signet;
            bitcoin->syncError = "Esplora is down";
        }
        auto state = makeState();
        bitcoin->syncGate.hold();
        const auto before = bitcoin->syncGate.arrived();
        auto held = state->refreshBitcoinAsync();
        ASSERT_TRUE(arrivals(bitcoin->syncGate, before + 1));
        std::vector<bool> balanceSeen;
        std::vector<std::optional<std::string>> errors;
        QObject::connect(&state->bitcoin(), &ChainState::balancesChanged,
                         [&] { balanceSeen.push_back(state->bitcoin().balances().has_value()); });
        QObject::connect(&state->bitcoin(), &ChainState::errorChanged,
                         [&] { errors.push_back(state->bitcoin().error()); });
        // The switch yields an error text, or nullopt on success.
        std::optional<QCoro::Task<std::optional<std::string>>> switching;
        if (change == Change::switchToMainnet) {
            switching.emplace(state->switchBitcoinNetworkAsync(btc::Network::mainnet, SecureString(testPassword)));
            // Waits until the state publishes the new network, which happens before the switch's
            // own sync has ended.
            ASSERT_TRUE(waitUntil([&] { return state->bitcoin().network() == btc::Network::mainnet; }));
            EXPECT_TRUE(state->bitcoin().switching());
            // The old sync ended with the switch; the new network's own sync is held now.
            ASSERT_TRUE(arrivals(bitcoin->syncGate, before + 2));
            EXPECT_TRUE(state->bitcoin().syncing());
            std::lock_guard lock(bitcoin->mutex);
            // The new network's sync must succeed, so the error set for the old one is cleared.
            bitcoin->syncError.reset();
        } else if (change == Change::lock) {
            state->lock();
        } else {
            state->walletDeleted();
        }
        if (change != Change::switchToMainnet)
            EXPECT_FALSE(state->bitcoin().syncing()); // ended with its context, not later
        bitcoin->syncGate.open();
        await(std::move(held));
        if (switching) {
            // The switch reports no error once its sync is let through.
            EXPECT_EQ(await(std::move(*switching)), std::nullopt);
        }
        settle();
        EXPECT_FALSE(state->bitcoin().error());
        for (const auto& error : errors)
            EXPECT_FALSE(error) << *error; // neither the old failure nor a cancellation showed
        EXPECT_FALSE(state->bitcoin().syncing());
        EXPECT_FALSE(state->bitcoin().switching());
        if (change == Change::switchToMainnet) {
            EXPECT_EQ(balanceSeen, (std::vector<bool>{false, true})); // cleared, then the new network's
        } else {
            EXPECT_FALSE(state->bitcoin().balances());
        }
        state.reset();
        settle();
    }
}

// "Sync now" pressed again while a sync runs waits for that sync rather than queueing more.
TEST_F(AppStateTest, RepeatedBitcoinRefreshesShareTheRunningSync)
{
    auto state = makeState();
    // Configures the fake backend directly, so its sync runs and can be held on the gate.
    bitcoin->configured = true;
    bitcoin->syncGate.hold();
    auto first = state->refreshBitcoinAsync();
    ASSERT_TRUE(arrivals(bitcoin->syncGate, 1));
    // Both later refreshes start while the first sync is still held on the gate.
    auto second = state->refreshBitcoinAsync();
    auto third = state->refreshBitcoinAsync();
    bitcoin->syncGate.open();
    // Awaiting the last caller first: it finishes as soon as the shared sync ends.
    await(std::move(third));
    EXPECT_TRUE(state->bitcoin().balances()); // the running sync's result served the later callers
    await(std::move(second));
    await(std::move(first));
    settle();
    // One arrival and one sync call for all three refreshes.
    EXPECT_EQ(bitcoin->syncGate.arrived(), 1u);
    EXPECT_EQ(bitcoin->syncCalls, 1);
    EXPECT_FALSE(state->bitcoin().syncing());
    // Once it has ended, the next press syncs again.
    await(state->refreshBitcoinAsync());
    // A refresh started after the shared sync has ended runs a sync of its own.
    EXPECT_EQ(bitcoin->syncCalls, 2);
}

} // namespace
} // namespace tarnwell::testing
