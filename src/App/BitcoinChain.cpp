/*
 * Maps the two Bitcoin networks to and from their stored text names, derives a database file name
 * and a scan-flag key for each network, and builds the chain object the app uses. Whether the
 * BitcoinService header is found at build time decides what makeBitcoinChain returns. With it, a
 * new BitcoinService is wrapped in an adapter that forwards each call and converts network values
 * in both directions. Without it, the chain is never configured and refuses set-up and network
 * switches with a WalletError.
 */
#include "App/BitcoinChain.h"

#include "Models/WalletError.h"

#if __has_include("Services/BitcoinService.h")
#include "Services/BitcoinService.h"
// This macro alone decides which chain class is compiled and what makeBitcoinChain builds.
#define TARNWELL_HAVE_BITCOIN_SERVICE 1
#endif

namespace tarnwell {

std::string_view BitcoinChain::rawValue(Network network)
{
    // Any network other than mainnet gives "signet"; these are the same texts networkFromRawValue
    // accepts.
    return network == Network::mainnet ? "mainnet" : "signet";
}

// Only the exact texts "mainnet" and "signet" are recognised; anything else, such as a different
// case or extra spaces, gives nullopt instead of a default network.
std::optional<BitcoinChain::Network> BitcoinChain::networkFromRawValue(std::string_view text)
{
    if (text == "mainnet")
        return Network::mainnet;
    if (text == "signet")
        return Network::signet;
    return std::nullopt;
}

std::string BitcoinChain::databaseFileName(Network network)
{
    // For mainnet this gives "btcwallet-mainnet.sqlite", so each network has its own database
    // file.
    return "btcwallet-" + std::string(rawValue(network)) + ".sqlite";
}

std::string BitcoinChain::scanFlagKey(Network network)
{
    // For signet this gives "tarnwell.bitcoin.scanned.signet", so a scan recorded on one network
    // never counts for the other.
    return "tarnwell.bitcoin.scanned." + std::string(rawValue(network));
}

namespace {

#ifdef TARNWELL_HAVE_BITCOIN_SERVICE

// Forwards every call to the shared service and translates only the network values and the balance
// shape.
class ServiceBitcoinChain : public BitcoinChain {
public:
    explicit ServiceBitcoinChain(std::shared_ptr<BitcoinService> service) : service_(std::move(service)) {}

    void configure(std::string_view mnemonic) override { service_->configure(mnemonic); }
    bool isConfigured() const override { return service_->isConfigured(); }
    Network currentNetwork() const override { return fromService(service_->currentNetwork()); }
    void switchNetwork(Network to, std::string_view mnemonic) override { service_->switchNetwork(toService(to), mnemonic); }
    void sync(std::stop_token stop) override { service_->sync(stop); }
    Balance balance() const override
    {
        const auto b = service_->balance();
        // Only the confirmed and pending satoshi counts are carried over, in that order.
        return {b.confirmedSats, b.pendingSats};
    }
    void close() override { service_->close(); }
    // Hands out the same shared service this adapter holds, so callers and the adapter share
    // ownership of it.
    std::shared_ptr<BitcoinService> service() const override { return service_; }

private:
    static Network fromService(BitcoinService::BTCNetwork n)
    {
        // Any service network other than mainnet is reported as signet.
        return n == BitcoinService::BTCNetwork::mainnet ? Network::mainnet : Network::signet;
    }
    static BitcoinService::BTCNetwork toService(Network n)
    {
        return n == Network::mainnet ? BitcoinService::BTCNetwork::mainnet : BitcoinService::BTCNetwork::signet;
    }
    std::shared_ptr<BitcoinService> service_;
};

#else

// Until the Bitcoin wallet is part of the build: never configured, set-up refused.
class MissingBitcoinChain : public BitcoinChain {
public:
    void configure(std::string_view) override { throw WalletError::internalError("Bitcoin is not available."); }
    bool isConfigured() const override { return false; }
    // Reports signet even though nothing is ever configured, so callers always get a network
    // value.
    Network currentNetwork() const override { return Network::signet; }
    void switchNetwork(Network, std::string_view) override
    {
        throw WalletError::internalError("Bitcoin is not available.");
    }
    void sync(std::stop_token) override {}
    Balance balance() const override { return {}; }
    void close() override {}
};

#endif

} // namespace

std::shared_ptr<BitcoinChain> makeBitcoinChain(const std::filesystem::path& dataFolder,
                                               [[maybe_unused]] std::shared_ptr<HttpClient> http,
                                               [[maybe_unused]] std::shared_ptr<Preferences> preferences,
                                               [[maybe_unused]] std::shared_ptr<Clock> clock)
{
#ifdef TARNWELL_HAVE_BITCOIN_SERVICE
    // http, preferences and clock are passed on only in this branch; in the other branch they go
    // unused.
    return std::make_shared<ServiceBitcoinChain>(
        std::make_shared<BitcoinService>(dataFolder, std::move(http), std::move(preferences), std::move(clock)));
#else
    (void)dataFolder;
    return std::make_shared<MissingBitcoinChain>();
#endif
}

} // namespace tarnwell
