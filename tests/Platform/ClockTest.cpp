/*
 * Checks the `Clock` interface through its test fake and through the system implementation.
 * `sleepFor` returns true when the full time passes and false when its stop token is or becomes
 * stopped. The fake does not really wait: each sleep moves its steady and wall time forward
 * together and is recorded.
 */
#include "Platform/Clock.h"

#include "fakes/FakeClock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tarnwell {
namespace {

using namespace std::chrono_literals;

TEST(ClockTest, FakeSleepAdvancesTimeAndRecordsIt)
{
    testing::FakeClock clock;
    const auto start = clock.now();
    const auto wallStart = clock.wallNow();
    // Fake sleeps return at once and add their duration: 15 s plus 60 s moves both clocks by 75 s.
    EXPECT_TRUE(clock.sleepFor(15s));
    EXPECT_TRUE(clock.sleepFor(60s));
    EXPECT_EQ(clock.now() - start, 75s);
    EXPECT_EQ(clock.wallNow() - wallStart, 75s);
    const std::vector<std::chrono::steady_clock::duration> expected = {15s, 60s};
    EXPECT_EQ(clock.sleeps(), expected);
    // `advance` adds 5 s without recording a sleep, so `sleeps()` still lists only the two calls.
    clock.advance(5s);
    EXPECT_EQ(clock.now() - start, 80s);
}

TEST(ClockTest, FakeSleepReportsAStopRequestedBefore)
{
    testing::FakeClock clock;
    std::stop_source source;
    source.request_stop();
    const auto start = clock.now();
    // A stop requested before the call gives false, and the fake clock does not move.
    EXPECT_FALSE(clock.sleepFor(10s, source.get_token()));
    EXPECT_EQ(clock.now(), start);
}

TEST(ClockTest, FakeWallTimeCanBeSet)
{
    testing::FakeClock clock;
    const std::chrono::system_clock::time_point when{std::chrono::seconds(1'700'000'000)};
    clock.setWallNow(when);
    EXPECT_EQ(clock.wallNow(), when);
}

TEST(ClockTest, SystemSleepWakesEarlyOnStop)
{
    auto clock = systemClock();
    std::stop_source source;
    auto sleeping = std::async(std::launch::async, [&] { return clock->sleepFor(60s, source.get_token()); });
    // The 20 ms pause lets the sleep begin before the stop. A 60 s sleep that ends within the 10 s
    // bound can only have woken early.
    std::this_thread::sleep_for(20ms);
    source.request_stop();
    ASSERT_EQ(sleeping.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(sleeping.get());
}

TEST(ClockTest, SystemSleepRunsOutNormally)
{
    SystemClock clock;
    std::stop_source source;
    const auto before = clock.now();
    EXPECT_TRUE(clock.sleepFor(1ms, source.get_token()));
    // A zero-length sleep returns true at once.
    EXPECT_TRUE(clock.sleepFor(0s));
    EXPECT_GE(clock.now(), before);
    std::stop_source stopped;
    stopped.request_stop();
    // A stop requested beforehand gives false even for a 1 ms sleep.
    EXPECT_FALSE(clock.sleepFor(1ms, stopped.get_token()));
}

} // namespace
} // namespace tarnwell
