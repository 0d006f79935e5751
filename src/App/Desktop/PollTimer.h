#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace tarnwell {

// The pause between poll cycles; tests replace it so they never really wait.
class PollTimer {
public:
    virtual ~PollTimer() = default;
    // Calls `fire` once, on the interface thread, after `duration`; never from inside this
    // call. Nothing is called once `context` is gone.
    virtual void schedule(std::chrono::milliseconds duration, QObject* context, std::function<void()> fire) = 0;
};

// A precise single-shot Qt timer on the monotonic clock.
class QtPollTimer : public PollTimer {
public:
    void schedule(std::chrono::milliseconds duration, QObject* context, std::function<void()> fire) override;
};

} // namespace tarnwell
