#pragma once

#include <atomic>

namespace tarnwell {

// The central state's coroutines still under way. Each frame counts itself while it lives.
// A frame waits on the event loop (a posted resume, a worker's result, the poll pause), so one
// left waiting when the application goes would never end: finishAll() runs what is posted
// until every frame has ended, and with it whatever the frame holds (a copy of the phrase
// among it). Call it once the state is gone, while the application object still exists.
class LiveFrames {
public:
    class Guard {
    public:
        Guard() noexcept { live_.fetch_add(1, std::memory_order_relaxed); }
        ~Guard() { live_.fetch_sub(1, std::memory_order_relaxed); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    };

    static int count() noexcept { return live_.load(std::memory_order_relaxed); }
    // Returns true when none is left; false when some frame waits on something that is not
    // coming (a state still alive keeps its poll loop waiting, for one).
    static bool finishAll();

private:
    static inline std::atomic<int> live_{0};
};

} // namespace tarnwell
