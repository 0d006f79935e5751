#pragma once

#include <QFuture>
#include <QMetaObject>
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

// Hands a worker's result to `apply` on `context`'s thread, always through its event loop:
// QFuture::then runs a continuation at once, inside the call that attaches it, when the work
// has already ended, and the screen would skip the busy state it has just shown.
template <class T, class F>
void whenDone(QFuture<Outcome<T>> work, QObject* context, F apply)
{
    work.then(context, [context, apply = std::move(apply)](Outcome<T> outcome) mutable {
        auto result = std::make_shared<Outcome<T>>(std::move(outcome));
        QMetaObject::invokeMethod(
            context, [apply = std::move(apply), result]() mutable { apply(std::move(*result)); }, Qt::QueuedConnection);
    });
}

} // namespace tarnwell
