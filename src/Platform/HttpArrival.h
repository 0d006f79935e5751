#pragma once

#include "Platform/Http.h"

namespace tarnwell {

// Whether a request that failed may have reached the server: only a refused connection or an
// unusable address prove it did not. A send that may have arrived is looked up before it is
// called failed.
inline bool mayHaveArrived(const HttpTransportError& error) noexcept
{
    using Reason = HttpTransportError::Reason;
    return error.reason() != Reason::cannotConnect && error.reason() != Reason::badURL;
}

} // namespace tarnwell
