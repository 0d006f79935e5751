#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

namespace tarnwell {

// Time as the services see it: injectable so tests never really wait.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time for spacing, back-off and demotion.
    virtual std::chrono::steady_clock::time_point now() const = 0;
    // Wall-clock time for stored dates.
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
    // Sleeps; returns false when `stop` was requested before the time ran out.
    virtual bool sleepFor(std::chrono::steady_clock::duration duration, std::stop_token stop = {}) = 0;
};

class SystemClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    bool sleepFor(std::chrono::steady_clock::duration duration, std::stop_token stop = {}) override;
};

std::shared_ptr<Clock> systemClock();

} // namespace tarnwell
