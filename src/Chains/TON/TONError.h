#pragma once

#include <stdexcept>

namespace tarnwell::ton {

// A malformed cell, bag of cells, address or message. The message is readable and
// never carries key material.
class TONError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tarnwell::ton
