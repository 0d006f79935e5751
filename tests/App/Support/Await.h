#pragma once

#include <QCoro/QCoroTask>

#include <utility>

namespace tarnwell::testing {

// What a coroutine ends with, the event loop run until it does.
template <class T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace tarnwell::testing
