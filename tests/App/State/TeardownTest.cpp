// A state that goes while its work is under way leaves no coroutine behind: teardown runs
// every frame to its end, so nothing a frame holds (a copy of the phrase) outlives it.
#include "AppStateFixture.h"

#include "App/State/LiveFrames.h"

namespace tarnwell::testing {
namespace {

TEST_F(AppStateTest, TeardownEndsTheSetUpAndTheWaitingPollLoop)
{
    ASSERT_TRUE(LiveFrames::finishAll()); // nothing left from earlier tests
    {
        auto state = makeState();
        state->didUnlock(sealedWallet());
        // Set up and polling: the loop waits on its pause.
        ASSERT_TRUE(waitUntil([&] { return state->chain<btc::Network>().balances() && !timer->pending.empty(); }));
        EXPECT_GT(LiveFrames::count(), 0);
        // A second unlock's set-up has just started: its frames wait for the next turn.
        state->didUnlock(sealedWallet());
    }
    EXPECT_GT(LiveFrames::count(), 0);
    // The stopped loop's pause is deleted before the resume it posted is delivered (as a
    // flush of deferred deletions does): the loop must not be left waiting for good.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(LiveFrames::finishAll());
    EXPECT_EQ(LiveFrames::count(), 0);
}

} // namespace
} // namespace tarnwell::testing
