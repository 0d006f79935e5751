/*
 * Sorts a request by whether its server may hold it: certain transport reasons mean notSent,
 * others and gateway statuses 502–504 mean mayHaveArrived, and error text is searched for time-out
 * wording.
 */
#include "Platform/HttpArrival.h"

#include "Utils/Text.h"

namespace tarnwell {

Arrival arrivalOf(const HttpTransportError& error) noexcept
{
    using Reason = HttpTransportError::Reason;
    switch (error.reason()) {
    case Reason::cannotConnect:
    case Reason::badURL:
    case Reason::secureConnectionFailed: return Arrival::notSent;
    case Reason::timedOut:
    case Reason::connectionLost:
    // These can strike after the request's bytes left, so they fall through to mayHaveArrived.
    case Reason::other: break;
    }
    return Arrival::mayHaveArrived;
}

Arrival arrivalOf(int status) noexcept
{
    return status == 502 || status == 503 || status == 504 ? Arrival::mayHaveArrived : Arrival::answered;
}

bool namesTimeOut(std::string_view text)
{
    // Lowercased first, so "Request TIMED OUT" matches "timed out".
    const std::string lower = text::asciiLowercase(text);
    for (const std::string_view words : {"timed out", "timeout", "time out", "deadline exceeded"})
        if (lower.find(words) != std::string::npos) return true;
    return false;
}

} // namespace tarnwell
