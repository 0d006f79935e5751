#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tarnwell {

// What a call on a worker thread gave: its value, or the failure's message.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::string error;
};

struct Done { };

// The message of the failure being handled, inside a catch: what() of the error.
inline std::string failureText()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "An unexpected error occurred.";
    }
}

// Runs `work` on the shared thread pool; awaiting the future resumes on the awaiting thread.
// Failures become their message (what() of the error) so nothing escapes the worker.
template <class F>
auto offThread(F work)
{
    using R = std::invoke_result_t<F&>;
    using T = std::conditional_t<std::is_void_v<R>, Done, R>;
    return QtConcurrent::run([work = std::move(work)]() mutable -> Outcome<T> {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                return {Done{}, {}};
            } else {
                return {std::optional<T>(work()), {}};
            }
        } catch (...) {
            return {std::nullopt, failureText()};
        }
    });
}

// Awaits a worker's result on the awaiting thread, always through its event loop (awaiting a
// future that has already ended resumes at once, inside the call that started the work, and the
// screen would skip the busy state it has just shown). None once `context` is gone, or when none
// is given: the caller then touches nothing of it.
template <class T>
QCoro::Task<std::optional<T>> whenDone(QFuture<T> work, QObject* context)
{
    const QPointer<QObject> alive(context);
    if (!alive) co_return std::nullopt;
    QFutureWatcher<T> watcher;
    // A finished future's watcher reports it through the event loop too.
    watcher.setFuture(work);
    auto finished = qCoro(&watcher, &QFutureWatcherBase::finished);
    co_await std::move(finished);
    if (!alive || work.isCanceled() || work.resultCount() == 0) co_return std::nullopt;
    co_return work.takeResult();
}

} // namespace tarnwell
