#pragma once

#include <stdexcept>

namespace tarnwell::hd {

// A derivation or key operation failed (invalid key, invalid path, bad encoding).
// Never carries key material in its message.
class HdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tarnwell::hd
