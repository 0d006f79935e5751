#include "fakes/FakeClock.h"

namespace tarnwell::testing {

std::chrono::steady_clock::time_point FakeClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

std::chrono::system_clock::time_point FakeClock::wallNow() const
{
    std::lock_guard lock(mutex_);
    return wall_;
}

bool FakeClock::sleepFor(std::chrono::steady_clock::duration duration, std::stop_token stop)
{
    if (stop.stop_requested()) return false;
    std::lock_guard lock(mutex_);
    sleeps_.push_back(duration);
    if (duration > std::chrono::steady_clock::duration::zero()) {
        now_ += duration;
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
    }
    return true;
}

void FakeClock::advance(std::chrono::steady_clock::duration duration)
{
    std::lock_guard lock(mutex_);
    now_ += duration;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
}

void FakeClock::setWallNow(std::chrono::system_clock::time_point time)
{
    std::lock_guard lock(mutex_);
    wall_ = time;
}

std::vector<std::chrono::steady_clock::duration> FakeClock::sleeps() const
{
    std::lock_guard lock(mutex_);
    return sleeps_;
}

} // namespace tarnwell::testing
