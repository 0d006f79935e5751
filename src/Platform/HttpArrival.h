#pragma once

#include "Platform/Http.h"

namespace tarnwell {

// Whether a request that failed may have reached the server: only a refused connection, an
// unusable address or a failed TLS handshake prove it did not. A send that may have arrived is
// looked up before it is called failed.
inline bool mayHaveArrived(const HttpTransportError& error) noexcept
{
    using Reason = HttpTransportError::Reason;
    return error.reason() != Reason::cannotConnect && error.reason() != Reason::badURL
        && error.reason() != Reason::secureConnectionFailed;
}

// Whether an HTTP answer of this status leaves the request's fate open: a gateway or proxy
// (502, 503, 504) may answer for a node that took the request, or for one that never saw it.
inline bool statusLeavesArrivalOpen(int status) noexcept { return status == 502 || status == 503 || status == 504; }

// Whether the request went out and only its answer is missing (a time-out, a dropped
// connection): the narrower test of the XRP Ledger and Solana sends, where any other failure
// (a TLS handshake among them) is taken as never sent.
inline bool answerWasLost(const HttpTransportError& error) noexcept
{
    using Reason = HttpTransportError::Reason;
    return error.reason() == Reason::timedOut || error.reason() == Reason::connectionLost;
}

} // namespace tarnwell
