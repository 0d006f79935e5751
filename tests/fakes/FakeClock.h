#pragma once

#include "Platform/Clock.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace tarnwell::testing {

// A clock that only moves when slept on or advanced; records every sleep. A sleep passes at
// once, or, once sleeps are held, when the test wakes it: then time moves only as the test
// lets each sleeper on, to the end of its sleep.
class FakeClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    bool sleepFor(std::chrono::steady_clock::duration duration, std::stop_token stop = {}) override;

    void advance(std::chrono::steady_clock::duration duration);
    void setWallNow(std::chrono::system_clock::time_point time);
    std::vector<std::chrono::steady_clock::duration> sleeps() const;

    // From now on every sleep waits for a wake (or its stop).
    void holdSleeps();
    // Sleeps waiting that no wake has been given for yet.
    std::size_t sleepers() const;
    void wakeOne();
    // Wakes every sleep, now and later.
    void wakeAll();

private:
    mutable std::mutex mutex_;
    std::condition_variable_any woken_;
    bool held_ = false;
    bool wakeAll_ = false;
    std::size_t sleepers_ = 0;
    std::size_t wakes_ = 0;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
    std::chrono::system_clock::time_point wall_{std::chrono::seconds(1'800'000'000)};
    std::vector<std::chrono::steady_clock::duration> sleeps_;
};

} // namespace tarnwell::testing
