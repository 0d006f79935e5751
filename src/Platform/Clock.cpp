/*
 * Implements Clock with the real steady and system clocks and a sleep that a stop request can cut
 * short; systemClock hands out one shared instance.
 */
#include "Platform/Clock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarnwell {

std::chrono::steady_clock::time_point SystemClock::now() const { return std::chrono::steady_clock::now(); }

std::chrono::system_clock::time_point SystemClock::wallNow() const { return std::chrono::system_clock::now(); }

bool SystemClock::sleepFor(std::chrono::steady_clock::duration duration, std::stop_token stop)
{
    if (stop.stop_requested()) return false;
    // A zero or negative duration returns at once as a completed sleep.
    if (duration <= std::chrono::steady_clock::duration::zero()) return true;
    if (!stop.stop_possible()) {
        std::this_thread::sleep_for(duration);
        return true;
    }
    // The stop-token overload registers a stop_callback that wakes the wait at once.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is never true, so only the timeout or a stop request ends the wait.
    wake.wait_for(lock, stop, duration, [] { return false; });
    // A stop requested just as the time ran out also yields false.
    return !stop.stop_requested();
}

std::shared_ptr<Clock> systemClock()
{
    // Created once, thread-safely, and shared by every caller.
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace tarnwell
