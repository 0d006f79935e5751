#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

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
        } catch (const std::exception& error) {
            return {std::nullopt, error.what()};
        } catch (...) {
            return {std::nullopt, "An unexpected error occurred."};
        }
    });
}

// Hands a worker's result to `apply` on `context`'s thread, always through its event loop
// (QFuture::then runs a continuation at once, inside the call that attaches it, when the work
// has already ended, and the screen would skip the busy state it has just shown). The watcher
// belongs to `context`: once that is gone (or when none is given) nothing runs, in any build.
template <class T, class F>
void whenDone(QFuture<T> work, QObject* context, F apply)
{
    if (!context) return;
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, apply = std::move(apply)]() mutable {
        watcher->deleteLater();
        // Taken out of the connection, so what it holds goes when it has run.
        F run = std::move(apply);
        QFuture<T> done = watcher->future();
        if (done.isCanceled() || done.resultCount() == 0) return;
        run(done.takeResult());
    });
    watcher->setFuture(std::move(work));
}

} // namespace tarnwell
