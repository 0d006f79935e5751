#pragma once

#include <QObject>

#include <coroutine>
#include <utility>

namespace tarnwell {

// One running poll loop's handle: the loop awaits wait() between cycles; wake() (the timer)
// or cancel() ends that wait. The loop is resumed from the event loop, never from inside
// the caller of wake() or cancel().
class PollPause : public QObject {
public:
    using QObject::QObject;
    // Deleting the pause drops the resume it may have posted: a loop still waiting here has
    // nothing left to do, and its frame ends with the pause rather than never.
    ~PollPause() override
    {
        if (auto handle = std::exchange(waiter_, {})) handle.destroy();
    }
    bool isCancelled() const { return cancelled_; }
    void wake() { resumeLater(); }
    void cancel()
    {
        cancelled_ = true;
        resumeLater();
    }

    struct Awaiter {
        PollPause* pause;
        bool await_ready() const noexcept { return pause->cancelled_; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { pause->waiter_ = handle; }
        void await_resume() const noexcept { }
    };
    Awaiter wait() { return Awaiter{this}; }

private:
    void resumeLater()
    {
        if (!waiter_) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (auto handle = std::exchange(waiter_, {})) handle.resume();
            },
            Qt::QueuedConnection);
    }

    bool cancelled_ = false;
    std::coroutine_handle<> waiter_;
};

} // namespace tarnwell
