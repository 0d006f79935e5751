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
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    // Lets everyone still waiting through and waits until they have left: a server's handler
    // can still be inside pass() when the test that owns the gate ends.
    ~Gate()
    {
        std::unique_lock lock(mutex_);
        held_ = false;
        changed_.notify_all();
        changed_.wait(lock, [&] { return inside_ == 0; });
    }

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
        ++inside_;
        changed_.notify_all();
        const bool passed = changed_.wait(lock, stop, [&] { return !held_ || ticket < heldFrom_ + released_; });
        --inside_;
        changed_.notify_all();
        return passed;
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
    std::size_t inside_ = 0;
};

} // namespace tarnwell::testing
