#pragma once

#include "Chains/Bitcoin/Network.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarnwell {

class BitcoinService;

// What the central state needs of the Bitcoin wallet, so the state can be driven by a
// stand-in in tests. Calls block their (worker) thread.
class BitcoinBackend {
public:
    struct Balance {
        std::uint64_t confirmedSats = 0;
        std::uint64_t pendingSats = 0; // trusted and untrusted together
        std::uint64_t totalSats() const { return confirmedSats + pendingSats; }
        bool operator==(const Balance&) const = default;
    };
    // What the Bitcoin state publishes (see ChainStateOf).
    using Balances = Balance;

    virtual ~BitcoinBackend() = default;
    virtual void configure(std::string_view mnemonic) = 0;
    // Refused (HttpCancelled) once `stop` is requested, so work of a wallet that has been
    // locked away or deleted opens and writes nothing.
    virtual void configure(std::string_view mnemonic, std::stop_token stop);
    virtual bool isConfigured() const = 0;
    virtual btc::Network currentNetwork() const = 0;
    virtual void switchNetwork(btc::Network to, std::string_view mnemonic) = 0;
    // All or nothing: on failure the wallet, its network and the stored choice stay.
    virtual void switchNetwork(btc::Network to, std::string_view mnemonic, std::stop_token stop);
    virtual void sync(std::stop_token stop) = 0;
    virtual Balance balance() const = 0;
    // Whether the loaded wallet's first full scan has run, so its stored balance means something.
    virtual bool hasScanned() const { return false; }
    // Lets go of the database files so they can be removed; waits for work holding them.
    virtual void close() = 0;

    // The service the Bitcoin screen talks to directly; null for a stand-in.
    virtual std::shared_ptr<BitcoinService> service() const { return nullptr; }

    // The wallet database the service keeps per network inside its data folder.
    static std::string databaseFileName(btc::Network network);
    static std::string scanFlagKey(btc::Network network);
    // Removes the network's wallet database in `dataFolder` with every side file SQLite
    // keeps beside it; failures (a missing file) are ignored.
    static void removeDatabase(const std::filesystem::path& dataFolder, btc::Network network);
};

class Clock;
class HttpClient;
class Preferences;

// The production Bitcoin wallet, its databases in `dataFolder`.
std::shared_ptr<BitcoinBackend> makeBitcoinBackend(const std::filesystem::path& dataFolder,
                                                   std::shared_ptr<HttpClient> http,
                                                   std::shared_ptr<Preferences> preferences,
                                                   std::shared_ptr<Clock> clock);
// The same over a service built by the caller (tests aim its Esplora servers at this machine).
std::shared_ptr<BitcoinBackend> makeBitcoinBackend(std::shared_ptr<BitcoinService> service);

} // namespace tarnwell
