#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>

namespace tarnwell::testing {

// Holds work (a fake server's answers, a stand-in's call) until the test lets it through,
// so a test decides the order in which things finish. Open unless held.
class Gate {
public:
    // From now on every pass() waits until let through.
    void hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
        heldFrom_ = arrived_;
        released_ = 0;
    }
    // Lets one waiting pass() through, the earliest first (or the next to arrive).
    void releaseOne()
    {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // Lets everything through, now and later.
    void open()
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Waits while held; false when `stop` ended the wait first.
    bool pass(std::stop_token stop = {})
    {
        std::unique_lock lock(mutex_);
        const std::size_t ticket = arrived_++;
        changed_.notify_all();
        return changed_.wait(lock, stop, [&] { return !held_ || ticket < heldFrom_ + released_; });
    }
    // Calls of pass() so far, held or not.
    std::size_t arrived() const
    {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

    // Waits until pass() has been called `count` times; false on time-out.
    bool waitForArrivals(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return arrived_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    bool held_ = false;
    std::size_t arrived_ = 0;
    std::size_t heldFrom_ = 0;
    std::size_t released_ = 0;
};

} // namespace tarnwell::testing
