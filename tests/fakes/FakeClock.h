#pragma once

#include "Platform/Clock.h"

#include <mutex>
#include <vector>

namespace tarnwell::testing {

// A clock that only moves when slept on or advanced; records every sleep.
class FakeClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    bool sleepFor(std::chrono::steady_clock::duration duration, std::stop_token stop = {}) override;

    void advance(std::chrono::steady_clock::duration duration);
    void setWallNow(std::chrono::system_clock::time_point time);
    std::vector<std::chrono::steady_clock::duration> sleeps() const;

private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
    std::chrono::system_clock::time_point wall_{std::chrono::seconds(1'800'000'000)};
    std::vector<std::chrono::steady_clock::duration> sleeps_;
};

} // namespace tarnwell::testing
