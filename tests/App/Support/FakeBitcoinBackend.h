#pragma once

#include "App/State/BitcoinBackend.h"
#include "Models/WalletError.h"
#include "fakes/Gate.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarnwell::testing {

// A Bitcoin wallet stand-in whose outcomes the test sets. The central state's tests drive it;
// every other test gets an idle one, which is never set up, so no Bitcoin refresh runs.
class FakeBitcoinBackend : public BitcoinBackend {
public:
    static std::shared_ptr<FakeBitcoinBackend> idle()
    {
        auto backend = std::make_shared<FakeBitcoinBackend>();
        backend->staysIdle = true;
        backend->currentBalance = {};
        return backend;
    }

    void configure(std::string_view) override
    {
        std::lock_guard lock(mutex);
        ++configureCalls;
        if (configureError) throw WalletError::internalError(*configureError);
        configured = true;
    }
    bool isConfigured() const override
    {
        std::lock_guard lock(mutex);
        return configured && !staysIdle;
    }
    btc::Network currentNetwork() const override
    {
        std::lock_guard lock(mutex);
        return network;
    }
    void switchNetwork(btc::Network to, std::string_view) override
    {
        std::lock_guard lock(mutex);
        ++switchCalls;
        if (staysIdle) return;
        if (switchError) throw WalletError::internalError(*switchError);
        network = to;
        configured = true;
    }
    // Held on `syncGate` when the test holds it; a stop ends the wait and the sync reports
    // nothing, as the real service does.
    void sync(std::stop_token stop) override
    {
        syncStarted = true;
        if (!syncGate.pass(stop) || stop.stop_requested()) return;
        std::lock_guard lock(mutex);
        ++syncCalls;
        if (syncError) throw WalletError::rpc(*syncError);
    }
    Balance balance() const override
    {
        std::lock_guard lock(mutex);
        return currentBalance;
    }
    void close() override
    {
        std::lock_guard lock(mutex);
        ++closeCalls;
    }

    mutable std::mutex mutex;
    bool configured = false;
    // Configured or switched, it stays as it was: not set up, on signet.
    bool staysIdle = false;
    btc::Network network = btc::Network::signet;
    std::optional<std::string> configureError;
    std::optional<std::string> switchError;
    std::optional<std::string> syncError;
    Balance currentBalance{1000, 250};
    int configureCalls = 0, switchCalls = 0, syncCalls = 0, closeCalls = 0;
    std::atomic<bool> syncStarted{false};
    Gate syncGate;
};

} // namespace tarnwell::testing
