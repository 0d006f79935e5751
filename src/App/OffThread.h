#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>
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

struct Done {};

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

} // namespace tarnwell
