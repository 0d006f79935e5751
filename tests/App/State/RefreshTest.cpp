/*
 * Drives AppState's EVM, per-chain and price refreshes against local HTTP servers and checks what
 * each one publishes. Most tests unlock a derived wallet and then wait until balances are loaded
 * and the poll timer holds a pause. Only after that do they await single refresh tasks, while
 * flags such as evmFails and evmWei change the replies between calls. Gates hold a reply
 * mid-request, so an older refresh can be made to finish after a newer one. Endpoint overrides
 * live in preferences, and a refresh uses the override that was saved when it began.
 */
#include "AppStateFixture.h"

#include "Chains/Ethereum/Balances.h"

#include "Chains/Ethereum/Network.h"

#include <nlohmann/json.hpp>

namespace tarnwell::testing {
namespace {

// With no wallet unlocked there is no address, so the refresh must finish without sending a single
// request and without marking balances loaded.
TEST_F(AppStateTest, EvmRefreshWithoutAddressAsksNothing)
{
    auto state = makeState();
    await(state->refreshBalancesAsync());
    EXPECT_EQ(server.receivedCount(), 0u);
    EXPECT_FALSE(state->balancesLoaded());
}

TEST_F(AppStateTest, EvmRefreshKeepsBalancesOnFailureAndClearsTheErrorOnSuccess)
{
    KeyManager::UnlockedWallet wallet = KeyManager::derive(testPhrase);
    // Drive the refresh by hand with an address present.
    auto unlocked = makeState();
    // didUnlock starts the first refresh and the poll loop. Waiting for both the balances and the
    // scheduled pause keeps the awaited refreshes below from racing that first one.
    unlocked->didUnlock(wallet);
    ASSERT_TRUE(waitUntil([&] { return unlocked->balancesLoaded() && !timer->pending.empty(); }));
    // The default reply gives 2 ETH as 2000000000000000000 wei and 5 USDC as 5000000 six-decimal
    // units. The QML map carries both as decimal strings, so the wei value, which is above 2^53,
    // stays exact.
    EXPECT_EQ(bigint::toDecimal(unlocked->balances().ethWei), "2000000000000000000");
    EXPECT_EQ(unlocked->balances().tokenUnits.at("USDC"), 5'000'000);
    EXPECT_EQ(unlocked->balancesQml().value("native").toString(), "2000000000000000000");
    EXPECT_EQ(unlocked->balancesQml().value("tokens").toMap().value("USDC").toString(), "5000000");

    // A failing endpoint sets a message that starts with "Network error: ", but the last good
    // balances and the loaded flag stay in place.
    evmFails = true;
    await(unlocked->refreshBalancesAsync());
    ASSERT_TRUE(unlocked->balanceError());
    EXPECT_EQ(unlocked->balanceError()->rfind("Network error: ", 0), 0u) << *unlocked->balanceError();
    EXPECT_TRUE(unlocked->balancesLoaded());
    EXPECT_EQ(unlocked->balances().tokenUnits.at("USDC"), 5'000'000);

    // The next success replaces ethWei with 7 and clears the error, so an error never outlives a
    // good refresh.
    evmFails = false;
    evmWei = 7;
    await(unlocked->refreshBalancesAsync());
    EXPECT_FALSE(unlocked->balanceError());
    EXPECT_EQ(unlocked->balances().ethWei, 7);
}

// A refresh started with the endpoint list of before a save ends after the one started
// since: whatever it brings, failure or balances, is older than what is shown and is dropped.
TEST_F(AppStateTest, AnEvmRefreshEndingAfterANewerOneShowsNothing)
{
    // Each case runs the whole race once. The old refresh's held reply is either a JSON-RPC error
    // or a balance of 1 wei.
    struct Case {
        const char* name;
        bool oldFails;
    };
    for (const Case& c : {Case{"the old refresh fails", true}, Case{"the old refresh succeeds", false}}) {
        SCOPED_TRACE(c.name);
        Gate oldGate;
        FakeHttpServer oldEndpoint;
        // The old endpoint answers eth_chainId at once so the chain check passes. Every other call
        // waits at the gate until the newer refresh has published.
        oldEndpoint.on("POST", "*", [&](const FakeHttpServer::Request& request) -> FakeHttpServer::Reply {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            nlohmann::json reply = {{"jsonrpc", "2.0"}, {"id", body.value("id", nlohmann::json(1))}};
            if (body.value("method", "") == "eth_chainId") { // Base Sepolia's, said at once
                reply["result"] = "0x14a34";
                return {200, reply.dump()};
            }
            oldGate.pass();
            if (c.oldFails)
                reply["error"] = {{"code", -32000},
                                  {"message", "A server with the specified hostname could not be found."}};
            else
                reply["result"] = "0x1";
            return {200, reply.dump()};
        });
        auto state = makeState();
        state->didUnlock(KeyManager::derive(testPhrase));
        ASSERT_TRUE(waitUntil([&] { return state->balancesLoaded() && !timer->pending.empty(); }));

        // The override is saved before the older refresh starts and replaced before the newer one,
        // so the two refreshes talk to different endpoints.
        prefs->set(rpcOverrideKey(EvmNetwork::baseSepolia), oldEndpoint.baseUrl());
        oldGate.hold();
        auto older = state->refreshBalancesAsync();
        // One arrival proves the older refresh is parked inside its request before the endpoint
        // changes under it.
        ASSERT_TRUE(arrivals(oldGate, 1));
        prefs->set(rpcOverrideKey(EvmNetwork::baseSepolia), server.baseUrl() + "/evm");
        evmWei = 9;
        await(state->refreshBalancesAsync());
        ASSERT_FALSE(state->balanceError());
        ASSERT_EQ(state->balances().ethWei, 9);

        // Released now, the older refresh ends last. Its error or its 1 wei must be dropped, which
        // leaves 9 wei and no error.
        oldGate.open();
        await(std::move(older));
        EXPECT_FALSE(state->balanceError()) << *state->balanceError();
        EXPECT_EQ(state->balances().ethWei, 9);
        // A newer refresh still publishes, its failure too.
        evmFails = true;
        await(state->refreshBalancesAsync());
        EXPECT_TRUE(state->balanceError());
        evmFails = false;
        // Restores the default balance, then destroys the state and settles. This keeps anything
        // still running from this case away from the next one.
        evmWei = 2'000'000'000'000'000'000ull;
        state.reset();
        settle();
    }
}

// An Ethereum endpoint of the user's that serves Base Sepolia: its balances are never shown as
// Ethereum's, and the refresh says it was passed over, apart from what the built-in endpoints
// gave: their balances with no failure, or their own failure named as itself. An endpoint of
// the right chain, saved since, serves and nothing is passed over.
TEST_F(AppStateTest, ACustomEndpointOfAnotherChainIsPassedOverAndTheRefreshSaysSo)
{
    // Switching this to true makes builtin answer HTTP 503, which shows that a built-in failure is
    // reported under its own message while the passed-over note stays.
    std::atomic<bool> builtinFails{false};
    FakeHttpServer builtin; // every built-in endpoint
    builtin.on("POST", "*", [&](const FakeHttpServer::Request& request) -> FakeHttpServer::Reply {
        if (builtinFails) return {503, ""};
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        const std::string method = body.value("method", "");
        nlohmann::json reply = {{"jsonrpc", "2.0"}, {"id", body.value("id", nlohmann::json(1))}};
        reply["result"] = method == "eth_getBalance" ? "0x7" : "0x0";
        return {200, reply.dump()};
    });
    AppServices local = services();
    // The state gets its own HTTP client built on builtin's URL, so the built-in endpoints are
    // answered by builtin while the saved override still reaches server.
    local.http = std::make_shared<LoopbackOnlyHttp>(builtin.baseUrl());
    auto state = std::make_unique<AppState>(std::move(local));
    state->didUnlock(KeyManager::derive(testPhrase));
    ASSERT_TRUE(waitUntil([&] { return state->balancesLoaded() && !timer->pending.empty(); }));
    // server's /evm reports chain 84532, so saving it as Ethereum's override creates the chain
    // mismatch.
    prefs->set(rpcOverrideKey(EvmNetwork::ethereum), server.baseUrl() + "/evm"); // chain 84532
    state->setNetwork(EvmNetwork::ethereum);
    // Counts the eth_getBalance calls that reached the override. The count must not grow over the
    // two refreshes, which shows the mismatched endpoint is never asked for a balance.
    const auto balanceCalls = [&] {
        std::size_t n = 0;
        for (const auto& r : server.received())
            if (r.path == "/evm" && r.body.find("eth_getBalance") != std::string::npos) ++n;
        return n;
    };
    const std::size_t before = balanceCalls();
    const std::optional<std::string> passedOver(
        "The custom endpoint serves another chain (chain ID 84532), not Ethereum.");

    // The 7 wei comes from builtin's 0x7 reply. The note about the passed-over endpoint is set
    // while balanceError stays empty.
    await(state->refreshBalancesAsync());
    EXPECT_EQ(state->endpointPassedOver(), passedOver);
    EXPECT_EQ(state->balanceError(), std::nullopt);
    EXPECT_TRUE(state->balancesLoaded());
    EXPECT_EQ(state->balances().ethWei, 7);

    builtinFails = true;
    await(state->refreshBalancesAsync());
    EXPECT_EQ(state->endpointPassedOver(), passedOver);
    // The built-in 503 becomes the error while the balance stays at the earlier 7 wei.
    EXPECT_EQ(state->balanceError(), std::optional<std::string>("Network error: HTTP 503 from RPC endpoint."));
    EXPECT_EQ(state->balances().ethWei, 7);
    EXPECT_EQ(balanceCalls(), before);

    // Another network: what was said of this one's endpoint goes with it.
    state->setNetwork(EvmNetwork::polygon);
    // Leaving Ethereum clears its note; returning to Ethereum leaves the next refresh to decide
    // again.
    EXPECT_EQ(state->endpointPassedOver(), std::nullopt);
    state->setNetwork(EvmNetwork::ethereum);

    FakeHttpServer mainnet;
    // This server reports chain ID 1 with 8 wei. Saved as the override it matches Ethereum, so it
    // serves the refresh and no note remains.
    mainnet.on("POST", "*", [](const FakeHttpServer::Request& request) -> FakeHttpServer::Reply {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        const std::string method = body.value("method", "");
        nlohmann::json reply = {{"jsonrpc", "2.0"}, {"id", body.value("id", nlohmann::json(1))}};
        reply["result"] = method == "eth_chainId" ? "0x1" : method == "eth_getBalance" ? "0x8" : "0x0";
        return {200, reply.dump()};
    });
    prefs->set(rpcOverrideKey(EvmNetwork::ethereum), mainnet.baseUrl());
    await(state->refreshBalancesAsync());
    EXPECT_EQ(state->endpointPassedOver(), std::nullopt);
    EXPECT_EQ(state->balanceError(), std::nullopt);
    EXPECT_EQ(state->balances().ethWei, 8);
    state.reset();
    settle();
}

TEST_F(AppStateTest, ChainRefreshesPublishBalancesOrTheirError)
{
    auto state = makeState();
    state->didUnlock(KeyManager::derive(testPhrase));
    // The wait needs balances from all five chains and the poll pause, so the numbers checked
    // below come from the first round of refreshes.
    ASSERT_TRUE(waitUntil([&] {
        return state->solana().balances() && state->tron().balances() && state->xrpl().balances()
            && state->ton().balances() && state->bitcoin().balances() && !timer->pending.empty();
    }));
    EXPECT_EQ(state->solana().balances()->lamports, 1'500'000'000u);
    EXPECT_EQ(state->solana().balances()->usdcUnits, 2'500'000u);
    EXPECT_EQ(state->tron().balances()->trxSun, 12'345'678u);
    EXPECT_EQ(state->xrpl().balances()->drops, 25'000'000u);
    EXPECT_EQ(state->ton().balances()->nanotons, 3'000'000'000u);
    // Bitcoin's balance is a pair whose totalSats is 1000 + 250 = 1250, checked just below.
    EXPECT_EQ(*state->bitcoin().balances(), (BitcoinBackend::Balance{1000, 250}));
    EXPECT_EQ(state->tron().address(), std::optional<std::string>("TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH"));
    EXPECT_TRUE(state->solana().address() && state->xrpl().address() && state->ton().address());
    EXPECT_EQ(state->bitcoin().balances()->totalSats(), 1250u);
    EXPECT_TRUE(state->xrpl().balances()->accountExists);

    // Each case holds a chain's failure flag, its refresh, how to read its error, and a check that
    // the earlier balance survived a failure.
    struct Case {
        const char* name;
        std::atomic<bool>* fails;
        std::function<QCoro::Task<>()> refresh;
        std::function<const std::optional<std::string>&()> error;
        std::function<bool()> balancesKept;
    };
    const Case cases[] = {{"solana", &solFails,
                           [&] { return state->refreshSolanaAsync(); }, [&]() -> auto& {return state->solana().error();
}
, [&] { return state->solana().balances()->lamports == 1'500'000'000u; }
} // namespace
, {"tron", &tronFails, [&] { return state->refreshTronAsync(); }, [&]() -> auto& {return state->tron().error();
} // namespace tarnwell::testing
, [&] { return state->tron().balances()->trxSun == 12'345'678u; }
}
, {"xrpl", &xrplFails, [&] { return state->refreshXRPLAsync(); }, [&]() -> auto& {return state->xrpl().error();
}
, [&] { return state->xrpl().balances()->drops == 25'000'000u; }
}
, {"ton", &tonFails, [&] { return state->refreshTONAsync(); }, [&]() -> auto& {return state->ton().error();
}
, [&] { return state->ton().balances()->nanotons == 3'000'000'000u; }
}
,
}
;
// For each chain, a failure publishes a non-empty error but keeps the earlier balance, and the
// next success clears the error.
for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    *c.fails = true;
    await(c.refresh());
    ASSERT_TRUE(c.error());
    EXPECT_FALSE(c.error()->empty());
    EXPECT_TRUE(c.balancesKept());
    *c.fails = false;
    await(c.refresh());
    EXPECT_FALSE(c.error());
}
}

TEST_F(AppStateTest, BitcoinSyncFailureKeepsTheBalanceAndEndsSyncing)
{
    auto state = makeState();
    state->didUnlock(KeyManager::derive(testPhrase));
    ASSERT_TRUE(waitUntil([&] { return state->bitcoin().balances().has_value() && !timer->pending.empty(); }));
    // The sync is set to fail while currentBalance changes to {5, 5} under the backend's own
    // mutex. The failed refresh must keep {1000, 250}, and only the successful refresh afterwards
    // shows {5, 5}.
    bitcoin->syncError = "Esplora is down";
    {
        std::lock_guard lock(bitcoin->mutex);
        bitcoin->currentBalance = {5, 5};
    }
    await(state->refreshBitcoinAsync());
    // The backend's message is published with the "Network error: " prefix, and syncing ends even
    // though the sync failed.
    EXPECT_EQ(state->bitcoin().error(), std::optional<std::string>("Network error: Esplora is down"));
    EXPECT_FALSE(state->bitcoin().syncing());
    EXPECT_EQ(*state->bitcoin().balances(), (BitcoinBackend::Balance{1000, 250}));
    bitcoin->syncError.reset();
    await(state->refreshBitcoinAsync());
    EXPECT_FALSE(state->bitcoin().error());
    EXPECT_EQ(*state->bitcoin().balances(), (BitcoinBackend::Balance{5, 5}));
}

TEST_F(AppStateTest, BitcoinSyncingIsTrueWhileTheSyncRuns)
{
    auto state = makeState();
    bitcoin->configured = true;
    // The held gate keeps the sync running so syncing can be seen as true. Releasing one arrival
    // lets the sync finish, and syncing must then drop.
    bitcoin->syncGate.hold();
    auto task = state->refreshBitcoinAsync();
    ASSERT_TRUE(arrivals(bitcoin->syncGate, 1));
    EXPECT_TRUE(state->bitcoin().syncing());
    bitcoin->syncGate.releaseOne();
    await(std::move(task));
    EXPECT_FALSE(state->bitcoin().syncing());
}

TEST_F(AppStateTest, UnconfiguredChainsAreSkippedWithoutError)
{
    // Nothing is configured in a fresh state, so every refresh returns at once with no request, no
    // sync and no error.
    auto state = makeState();
    await(state->refreshSolanaAsync());
    await(state->refreshTronAsync());
    await(state->refreshXRPLAsync());
    await(state->refreshTONAsync());
    await(state->refreshBitcoinAsync());
    EXPECT_EQ(server.receivedCount(), 0u);
    EXPECT_EQ(bitcoin->syncCalls, 0);
    EXPECT_FALSE(state->solana().error() || state->tron().error() || state->xrpl().error() || state->ton().error()
                 || state->bitcoin().error());
    EXPECT_FALSE(state->bitcoin().syncing());
}

TEST_F(AppStateTest, PricesAskForTheNetworksSymbolsThenTheFixedOnes)
{
    auto state = makeState();
    await(state->refreshPricesAsync());
    std::vector<std::string> symbols;
    for (const auto& [symbol, price] : state->fiatPrices()) symbols.push_back(symbol);
    // The expected list is alphabetical, the order in which fiatPrices is iterated.
    EXPECT_EQ(symbols, (std::vector<std::string>{"BTC", "ETH", "SOL", "TON", "TRX", "USDC", "USDT", "XRP"}));
    EXPECT_EQ(state->fiatPricesQml().value("BTC").toString(), "2.5");
    ASSERT_EQ(requests("/price"), 1u);
    // One request asks for all the symbols in three fiat currencies at once.
    EXPECT_EQ(server.received()[0].params.at("vs_currencies"), "usd,cad,eur");
}

TEST_F(AppStateTest, PricesOffLeavesThePricesAlone)
{
    // Prices are switched off before the state is made, so the refresh sends no request and the
    // map stays empty.
    prefs->set(PriceService::enabledKey, false);
    auto state = makeState();
    await(state->refreshPricesAsync());
    EXPECT_TRUE(state->fiatPrices().empty());
    EXPECT_EQ(requests("/price"), 0u);
}

} // namespace
} // namespace tarnwell::testing
