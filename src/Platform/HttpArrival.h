#pragma once

#include "Platform/Http.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnwell {

// What a request's way to its server says of whether the server got it, before anything the
// server said is read. Every client reads a failed request through `arrivalOf`; where one reads
// a status differently, it says why beside it.
enum class Arrival {
    answered,       // the server's own answer came back: the client reads it
    notSent,        // it never reached the server
    mayHaveArrived, // it may have: the server may hold it although no verdict came back
};

// A request that failed on its way: only a refused connection, an unusable address or a failed
// TLS handshake prove it did not arrive. A send that may have arrived is looked up before it is
// called failed.
Arrival arrivalOf(const HttpTransportError& error) noexcept;
// An answer's status: a gateway or proxy (502, 503, 504) may answer for a node that took
// the request, or for one that never saw it, whatever its body says.
Arrival arrivalOf(int status) noexcept;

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
