/*
 * Stands in for the steady and wall clocks, with both times and all bookkeeping guarded by one
 * mutex. Until holdSleeps, sleepFor moves both clocks on at once. After it, each sleeper blocks
 * until wakeOne, wakeAll or its stop token lets it go. Every requested sleep is recorded for
 * sleeps().
 */
#include "fakes/FakeClock.h"

#include <algorithm>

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
    std::unique_lock lock(mutex_);
    sleeps_.push_back(duration);
    // A negative sleep is recorded as asked but moves the clock by zero.
    const auto step = std::max(duration, std::chrono::steady_clock::duration::zero());
    if (!held_) {
        now_ += step;
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step);
        return true;
    }
    // Other sleepers may have moved the clock on meanwhile: it stands at the later end.
    const auto until = now_ + step;
    ++sleepers_;
    // Once wakeAll_ is set it is never cleared, so every later sleeper passes straight through.
    woken_.wait(lock, stop, [&] { return wakeAll_ || wakes_ > 0; });
    if (wakes_ > 0) --wakes_;
    --sleepers_;
    if (until > now_) {
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(until - now_);
        now_ = until;
    }
    return !stop.stop_requested();
}

void FakeClock::holdSleeps()
{
    std::lock_guard lock(mutex_);
    held_ = true;
}

std::size_t FakeClock::sleepers() const
{
    std::lock_guard lock(mutex_);
    // Wakes not yet taken by a sleeper are subtracted from the count. The min keeps the unsigned
    // result from wrapping when wakes outnumber the sleepers.
    return sleepers_ - std::min(sleepers_, wakes_);
}

void FakeClock::wakeOne()
{
    std::lock_guard lock(mutex_);
    ++wakes_;
    woken_.notify_all();
}

void FakeClock::wakeAll()
{
    std::lock_guard lock(mutex_);
    wakeAll_ = true;
    woken_.notify_all();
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
