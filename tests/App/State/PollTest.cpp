#include "AppStateFixture.h"

namespace tarnwell::testing {
namespace {

using namespace std::chrono_literals;

// Runs the loop's cycles one pause at a time and records which chains each cycle asked.
TEST_F(AppStateTest, PollScheduleSpreadsTheChainsOverFourCycles)
{
    bitcoin->configured = true; // the stand-in is set up already, so only the loop syncs it
    auto state = makeState();
    // Chains set up before polling, without the set-up tasks' own refreshes in the count.
    {
        auto a = state->solanaService();
        a->configure(testPhrase);
        state->tronService()->configure(testPhrase);
        state->xrplService()->configure(testPhrase);
        state->tonService()->configure(testPhrase);
    }
    state->didUnlock(KeyManager::derive(testPhrase));
    ASSERT_TRUE(waitUntil([&] {
        return state->ton().balances() && state->xrpl().balances() && state->tron().balances()
            && state->solana().balances() && state->bitcoin().balances() && !timer->pending.empty();
    }));
    // A set-up task's refresh may still be on its way while the loop's first cycle has ended.
    settle();

    // The requests of one cycle, exactly: the EVM balance and the one token of Base Sepolia,
    // one price query (the cache has aged past its 120 seconds), two Solana reads (SOL and
    // USDC), one Tron account read, two XRP Ledger reads (account and trust lines) and one
    // TON wallet read on its test network.
    struct Expect {
        int btc;
        std::size_t sol, tron, xrpl, ton;
    };
    const Expect schedule[] = {
        {0, 0, 1, 2, 0}, // tick 1
        {0, 2, 0, 0, 0}, // tick 2
        {0, 0, 1, 0, 1}, // tick 3
        {1, 2, 0, 0, 0}, // tick 4
        {0, 0, 1, 2, 0}, // tick 5
    };
    for (std::size_t cycle = 0; cycle < std::size(schedule); ++cycle) {
        SCOPED_TRACE("tick " + std::to_string(cycle + 1));
        server.clearLog();
        clock->setWallNow(clock->wallNow() + 121s);
        const int syncsBefore = bitcoin->syncCalls;
        ASSERT_EQ(timer->pending.size(), 1u);
        EXPECT_EQ(timer->pending.front().duration, 15000ms);
        timer->fire();
        ASSERT_TRUE(waitUntil([&] { return !timer->pending.empty(); }));
        const auto& e = schedule[cycle];
        EXPECT_EQ(requests("/evm", "eth_getBalance"), 1u);
        EXPECT_EQ(requests("/evm", "eth_call"), 1u);
        EXPECT_EQ(requests("/evm"), 2u);
        EXPECT_EQ(requests("/price"), 1u);
        EXPECT_EQ(bitcoin->syncCalls - syncsBefore, e.btc);
        EXPECT_EQ(requests("/sol"), e.sol);
        EXPECT_EQ(requests("/tron"), e.tron);
        EXPECT_EQ(requests("/xrpl"), e.xrpl);
        EXPECT_EQ(requests("/ton"), e.ton);
        EXPECT_EQ(server.receivedCount(), 3 + e.sol + e.tron + e.xrpl + e.ton);
    }
}

// A lock while the first cycle is inside its Bitcoin sync: the sync is cancelled, its result
// is not published, the syncing mark ends at once and the loop starts nothing more.
TEST_F(AppStateTest, LockingDuringACycleCancelsItsSyncAndStartsNoOther)
{
    auto state = makeState();
    bitcoin->configured = true;
    bitcoin->syncGate.hold();
    state->didUnlock(KeyManager::derive(testPhrase));
    // The set-up task's sync is held; the loop's first cycle waits for that same sync.
    ASSERT_TRUE(arrivals(bitcoin->syncGate, 1));
    ASSERT_TRUE(state->bitcoin().syncing());
    state->lock();
    EXPECT_FALSE(state->bitcoin().syncing());
    bitcoin->syncGate.open();
    settle();
    EXPECT_FALSE(state->bitcoin().balances());
    EXPECT_FALSE(state->bitcoin().error());
    EXPECT_FALSE(state->bitcoin().syncing());
    EXPECT_EQ(bitcoin->syncGate.arrived(), 1u); // the sync ran once, for both callers
    EXPECT_EQ(bitcoin->syncCalls, 0);           // and ended by the stop, not by an answer
    EXPECT_TRUE(timer->pending.empty());        // no pause after a cancelled cycle
    EXPECT_FALSE(state->address());
}

TEST_F(AppStateTest, TwoQuickNetworkChangesLeaveOneLoop)
{
    auto state = makeState();
    state->didUnlock(KeyManager::derive(testPhrase));
    state->setNetwork(EvmNetwork::baseSepolia);
    state->setNetwork(EvmNetwork::baseSepolia);
    ASSERT_TRUE(waitUntil([&] { return state->balancesLoaded() && !timer->pending.empty(); }));
    // Let every loop reach its pause; only one may still be waiting on a live handle.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::size_t live = 0;
    for (const auto& p : timer->pending) live += p.context ? 1 : 0;
    EXPECT_LE(live, 1u);
    EXPECT_TRUE(state->isPolling());
}

} // namespace
} // namespace tarnwell::testing
