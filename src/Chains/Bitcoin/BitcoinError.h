#pragma once

#include <stdexcept>
#include <string>

namespace tarnwell::btc {

// A failure of the Bitcoin wallet layer (bad descriptor, unusable server answer,
// a transaction that cannot be built). what() is readable and never holds key material.
class BitcoinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Coins that do not cover a transaction. The amounts are satoshis in 128 bits: the need of an
// amount near 2^64 with its fee passes 64 bits and is told whole.
class InsufficientFunds : public BitcoinError {
public:
    enum class Short { payment, fee }; // the amount and its fee, or the fee of a drain alone
    InsufficientFunds(const std::string& message, unsigned __int128 available, unsigned __int128 needed, Short what)
        : BitcoinError(message), available(available), needed(needed), what_(what)
    {
    }
    Short shortOf() const { return what_; }
    unsigned __int128 available;
    unsigned __int128 needed;

private:
    Short what_;
};

} // namespace tarnwell::btc
