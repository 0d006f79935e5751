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
        a->configure(testMnemonic);
        state->tronService()->configure(testMnemonic);
        state->xrplService()->configure(testMnemonic);
        state->tonService()->configure(testMnemonic);
    }
    state->didUnlock(KeyManager::derive(testMnemonic));
    ASSERT_TRUE(waitUntil([&] { return state->tonBalancesState() && state->xrplBalances() && state->tronBalances()
                                        && state->solBalances() && state->btcBalance() && !timer->pending.empty(); }));

    struct Expect {
        bool btc, sol, tron, xrpl, ton;
    };
    const Expect schedule[] = {
        {false, false, true, true, false},  // tick 1
        {false, true, false, false, false}, // tick 2
        {false, false, true, false, true},  // tick 3
        {true, true, false, false, false},  // tick 4
        {false, false, true, true, false},  // tick 5
    };
    for (std::size_t cycle = 0; cycle < std::size(schedule); ++cycle) {
        SCOPED_TRACE("tick " + std::to_string(cycle + 1));
        server.clearLog();
        const int syncsBefore = bitcoin->syncCalls;
        ASSERT_EQ(timer->pending.size(), 1u);
        EXPECT_EQ(timer->pending.front().duration, 15000ms);
        timer->fire();
        ASSERT_TRUE(waitUntil([&] { return !timer->pending.empty(); }));
        const auto& e = schedule[cycle];
        EXPECT_GE(requests("/evm"), 1u);
        EXPECT_EQ(bitcoin->syncCalls - syncsBefore, e.btc ? 1 : 0);
        EXPECT_EQ(requests("/sol") > 0, e.sol);
        EXPECT_EQ(requests("/tron") > 0, e.tron);
        EXPECT_EQ(requests("/xrpl") > 0, e.xrpl);
        EXPECT_EQ(requests("/ton") > 0, e.ton);
    }
}

TEST_F(AppStateTest, LockingDuringACycleLetsItFinishAndStartsNoOther)
{
    auto state = makeState();
    bitcoin->configured = true;
    bitcoin->holdSync = true;
    state->didUnlock(KeyManager::derive(testMnemonic));
    // The loop's first cycle (or the set-up task) is inside a Bitcoin sync now.
    ASSERT_TRUE(waitUntil([&] { return bitcoin->syncStarted.load(); }));
    state->lock();
    bitcoin->holdSync = false;
    bitcoin->release.release();
    bitcoin->release.release();
    ASSERT_TRUE(waitUntil([&] { return state->btcBalance().has_value() && !state->btcSyncing(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(timer->pending.empty()); // no pause after a cancelled cycle
    EXPECT_FALSE(state->address());
}

TEST_F(AppStateTest, TwoQuickNetworkChangesLeaveOneLoop)
{
    auto state = makeState();
    state->didUnlock(KeyManager::derive(testMnemonic));
    state->setNetwork(Network::baseSepolia);
    state->setNetwork(Network::baseSepolia);
    ASSERT_TRUE(waitUntil([&] { return state->balancesLoaded() && !timer->pending.empty(); }));
    // Let every loop reach its pause; only one may still be waiting on a live handle.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::size_t live = 0;
    for (const auto& p : timer->pending)
        live += p.context ? 1 : 0;
    EXPECT_LE(live, 1u);
    EXPECT_TRUE(state->isPolling());
}

} // namespace
} // namespace tarnwell::testing
