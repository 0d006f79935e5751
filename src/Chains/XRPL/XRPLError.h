#pragma once

#include <stdexcept>

namespace tarnwell::xrpl {

// Something could not be encoded or signed (an amount the ledger cannot hold, a bad
// address, a field out of range). Never carries key material in its message.
class XRPLError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tarnwell::xrpl
