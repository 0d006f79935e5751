#pragma once

#include "fakes/Gate.h"

#include <QThreadPool>

namespace tarnwell::testing {

// Keeps every thread of the shared pool busy until released, so work a test starts meanwhile
// (opening the vault, say) queues and cannot end inside the call that started it: the test
// decides what happens before that work ends, however fast or loaded the machine is.
class WorkerHold {
public:
    WorkerHold()
    {
        gate_.hold();
        QThreadPool* pool = QThreadPool::globalInstance();
        threads_ = static_cast<std::size_t>(pool->maxThreadCount());
        for (std::size_t i = 0; i < threads_; ++i) pool->start([this] { gate_.pass(); });
    }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;
    ~WorkerHold() { release(); }

    // Whether every thread of the pool is held (work queued before the hold may run first).
    bool holding() const { return gate_.waitForArrivals(threads_); }
    void release() { gate_.open(); }

private:
    Gate gate_;
    std::size_t threads_ = 0;
};

} // namespace tarnwell::testing
