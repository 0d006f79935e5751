#pragma once

#include "Platform/SecureBytes.h"

#include <span>
#include <stdexcept>

namespace tarnwell {

class RandomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills from the operating system's secure random source (OpenSSL's DRBG). Throws RandomError.
void randomFill(std::span<std::uint8_t> out);
Bytes randomBytes(std::size_t count);
SecureBytes secureRandomBytes(std::size_t count);

} // namespace tarnwell
