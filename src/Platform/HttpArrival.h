#pragma once

#include "Platform/Http.h"

#include <stdexcept>
#include <string>
#include <string_view>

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

// Whether an endpoint's error text says its node did not answer in time ("request timed out",
// an upstream "timeout", "context deadline exceeded"): the node may have taken the request all
// the same, so the text is no verdict on it.
bool namesTimeOut(std::string_view text);

// An answer to a send that settles nothing of its fate: a gateway's status (see above). what()
// names the status.
class UnsettledAnswer : public std::runtime_error {
public:
    explicit UnsettledAnswer(int status)
        : std::runtime_error("The server answered with HTTP status " + std::to_string(status) + "."), status_(status)
    {
    }
    int status() const noexcept { return status_; }

private:
    int status_;
};

} // namespace tarnwell
