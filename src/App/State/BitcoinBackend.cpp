/*
 * Wraps a shared BitcoinService behind the BitcoinBackend interface and gives static helpers that
 * find a network's database files and scan flag without a live service. The base stop-token
 * overloads refuse with HttpCancelled once a stop is requested and otherwise call the plain
 * overloads. The service-backed subclass instead passes each call, token included, straight to the
 * service.
 */
#include "App/State/BitcoinBackend.h"

#include "Platform/Http.h"
#include "Services/BitcoinService.h"

#include <system_error>

namespace tarnwell {

// The service names its files and flags; the central state removes them without a service.
std::string BitcoinBackend::databaseFileName(btc::Network network)
{
    // databasePath gets an empty folder here and only the file name is kept; removeDatabase joins
    // that name to the real data folder.
    return BitcoinService::databasePath({}, network).filename().string();
}

std::string BitcoinBackend::scanFlagKey(btc::Network network) { return BitcoinService::scanFlagKey(network); }

void BitcoinBackend::removeDatabase(const std::filesystem::path& dataFolder, btc::Network network)
{
    const std::string name = databaseFileName(network);
    // The empty suffix removes the database itself, and the others remove SQLite's rollback
    // journal, write-ahead log and shared-memory files.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        // With an error_code, remove does not throw, so a missing or locked file does not stop the
        // loop from trying the remaining suffixes.
        std::error_code ignored;
        std::filesystem::remove(dataFolder / (name + suffix), ignored);
    }
}

void BitcoinBackend::configure(std::string_view mnemonic, std::stop_token stop)
{
    // Checked once before starting: a stop requested after this point does not interrupt the plain
    // configure.
    if (stop.stop_requested()) throw HttpCancelled();
    configure(mnemonic);
}

void BitcoinBackend::switchNetwork(btc::Network to, std::string_view mnemonic, std::stop_token stop)
{
    if (stop.stop_requested()) throw HttpCancelled();
    switchNetwork(to, mnemonic);
}

namespace {

class ServiceBitcoinBackend : public BitcoinBackend {
public:
    explicit ServiceBitcoinBackend(std::shared_ptr<BitcoinService> service) : service_(std::move(service)) { }

    void configure(std::string_view mnemonic) override { service_->configure(mnemonic); }
    // Overrides the base's once-up-front check, so the token reaches the service itself.
    void configure(std::string_view mnemonic, std::stop_token stop) override { service_->configure(mnemonic, stop); }
    bool isConfigured() const override { return service_->isConfigured(); }
    btc::Network currentNetwork() const override { return service_->currentNetwork(); }
    void switchNetwork(btc::Network to, std::string_view mnemonic) override { service_->switchNetwork(to, mnemonic); }
    void switchNetwork(btc::Network to, std::string_view mnemonic, std::stop_token stop) override
    {
        service_->switchNetwork(to, mnemonic, stop);
    }
    void sync(std::stop_token stop) override { service_->sync(stop); }
    Balance balance() const override
    {
        // Only the confirmed and pending sat counts are carried over into the backend's Balance.
        const auto b = service_->balance();
        return {b.confirmedSats, b.pendingSats};
    }
    bool hasScanned() const override { return service_->hasScanned(); }
    void close() override { service_->close(); }
    std::shared_ptr<BitcoinService> service() const override { return service_; }

private:
    std::shared_ptr<BitcoinService> service_;
};

} // namespace

std::shared_ptr<BitcoinBackend> makeBitcoinBackend(std::shared_ptr<BitcoinService> service)
{
    return std::make_shared<ServiceBitcoinBackend>(std::move(service));
}

std::shared_ptr<BitcoinBackend> makeBitcoinBackend(const std::filesystem::path& dataFolder,
                                                   std::shared_ptr<HttpClient> http,
                                                   std::shared_ptr<Preferences> preferences,
                                                   std::shared_ptr<Clock> clock)
{
    // Builds the production service from the folder and dependencies, then wraps it through the
    // overload above.
    return makeBitcoinBackend(
        std::make_shared<BitcoinService>(dataFolder, std::move(http), std::move(preferences), std::move(clock)));
}

} // namespace tarnwell
