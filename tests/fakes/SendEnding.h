#pragma once

#include "Platform/Http.h"

#include <exception>
#include <functional>
#include <future>
#include <string>

namespace tarnwell::testing {

// Runs a send on a thread of its own, so the test can hold or stop it meanwhile; the future
// tells how it ended: "sent", "cancelled" (its stop was asked for) or the message it threw.
inline std::future<std::string> sendOnItsOwn(std::function<void()> send)
{
    return std::async(std::launch::async, [send = std::move(send)] {
        try {
            send();
        } catch (const HttpCancelled&) {
            return std::string("cancelled");
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("sent");
    });
}

} // namespace tarnwell::testing
