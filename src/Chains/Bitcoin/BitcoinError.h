#pragma once

#include <stdexcept>

namespace tarnwell::btc {

// A failure of the Bitcoin wallet layer (bad descriptor, unusable server answer,
// a transaction that cannot be built). what() is readable and never holds key material.
class BitcoinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tarnwell::btc
