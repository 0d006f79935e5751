#pragma once

#include "Models/WalletError.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwell {

// The one account a chain service works for: the selected network and, once configured, the
// address. Safe to use from any thread. The stored network choice is read and written under
// a lock of its own, so it and the selected network never disagree after a switch that
// overlaps a configure.
template <class Network>
class ChainAccount {
public:
    explicit ChainAccount(Network initial) : network_(std::move(initial)) { }

    // Selects the stored choice (`storedChoice()`), then takes `derive(network)` as the address.
    // Whatever `derive` throws (a refused phrase) passes through: the network is selected by
    // then and the address unchanged.
    template <class StoredChoice, class Derive>
    void configure(StoredChoice storedChoice, Derive derive)
    {
        const Network network = [&] {
            std::lock_guard choice(choiceMutex_);
            Network chosen = storedChoice();
            std::lock_guard lock(mutex_);
            network_ = chosen;
            return chosen;
        }();
        std::string address = derive(network);
        std::lock_guard lock(mutex_);
        address_ = std::move(address);
    }

    // Stores the choice (`store(to)`) and selects it; the address stays.
    template <class Store>
    void switchNetwork(Network to, Store store)
    {
        std::lock_guard choice(choiceMutex_);
        store(to);
        std::lock_guard lock(mutex_);
        network_ = std::move(to);
    }

    bool isConfigured() const
    {
        std::lock_guard lock(mutex_);
        return address_.has_value();
    }

    Network network() const
    {
        std::lock_guard lock(mutex_);
        return network_;
    }

    std::optional<std::string> address() const
    {
        std::lock_guard lock(mutex_);
        return address_;
    }

    // The address and the network read together.
    std::pair<std::optional<std::string>, Network> snapshot() const
    {
        std::lock_guard lock(mutex_);
        return {address_, network_};
    }

    // The address, or an internal error worded `notConfigured` before any configure.
    std::string requireAddress(std::string_view notConfigured) const
    {
        std::lock_guard lock(mutex_);
        if (!address_) throw WalletError::internalError(std::string(notConfigured));
        return *address_;
    }

private:
    std::mutex choiceMutex_;
    mutable std::mutex mutex_;
    Network network_;
    std::optional<std::string> address_;
};

} // namespace tarnwell
