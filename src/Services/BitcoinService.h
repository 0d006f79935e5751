#pragma once

#include "Chains/Bitcoin/Psbt.h"
#include "Chains/Bitcoin/Wallet.h"
#include "Chains/Bitcoin/WalletStore.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Preferences.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarnwell {

// The wallet's Bitcoin account: a watch-only BIP-84 descriptor wallet per network, kept in
// a SQLite file in the data folder and brought up to date from an Esplora service. Keys
// exist only inside signAndBroadcast. Every wallet operation runs under one mutex (the
// service's serial context). A scan holds it only to plan and to apply: its network
// traffic runs beside it, so an address reveal, a switch or a close never waits for
// Esplora; scans themselves run one at a time. recommendedFees also runs beside it.
class BitcoinService {
public:
    struct BTCBalance {
        std::uint64_t confirmedSats = 0;
        std::uint64_t pendingSats = 0;
        std::uint64_t totalSats() const { return btc::saturatingAdd(confirmedSats, pendingSats); }
        bool operator==(const BTCBalance&) const = default;
    };

    struct FeeRates {
        std::uint64_t fastest;
        std::uint64_t halfHour;
        std::uint64_t hour;
        std::uint64_t economy;
        bool operator==(const FeeRates&) const = default;
    };

    struct PreparedBTCSend {
        std::string recipient;
        std::uint64_t amountSats;
        std::uint64_t feeSats;
        std::uint64_t feeRateSatVb;
        btc::Network network;
        bool operator==(const PreparedBTCSend&) const = default;
    };

    static constexpr std::string_view networkKey = "tarnwell.bitcoin.network";
    static constexpr unsigned parallelRequests = 4;
    static constexpr std::uint32_t stopGap = 20;
    static constexpr std::uint32_t lookahead = 25;

    // dataDir none: the application data folder. A null preferences pointer means the
    // user's preference file.
    explicit BitcoinService(std::optional<std::filesystem::path> dataDir = std::nullopt,
                            std::shared_ptr<HttpClient> http = defaultHttpClient(),
                            std::shared_ptr<Preferences> preferences = nullptr,
                            std::shared_ptr<Clock> clock = systemClock(),
                            std::string primaryBase = std::string(btc::Network::defaultPrimaryBase),
                            std::string fallbackBase = std::string(btc::Network::defaultFallbackBase));
    ~BitcoinService();
    BitcoinService(const BitcoinService&) = delete;
    BitcoinService& operator=(const BitcoinService&) = delete;

    // A stop request made before the call takes the store refuses it (HttpCancelled):
    // the set-up of a wallet that has since been deleted creates no file.
    void configure(std::string_view mnemonic, std::stop_token stop = {});
    bool isConfigured() const;
    btc::Network currentNetwork() const;
    // All or nothing: the new network's wallet is opened first; only when that worked are
    // the choice stored and the wallet replaced. On failure the old wallet, network and
    // stored choice stay. Refused like configure once `stop` is requested.
    void switchNetwork(btc::Network to, std::string_view mnemonic, std::stop_token stop = {});
    // A stop request ends the scan early; nothing is applied and no error is reported.
    // A scan whose wallet was replaced or closed meanwhile applies and writes nothing.
    void sync(std::stop_token stop = {});
    // Whether the loaded wallet's first full scan has run.
    bool hasScanned() const;
    BTCBalance balance() const;
    std::string receiveAddress();

    FeeRates recommendedFees();
    PreparedBTCSend prepareSend(const std::string& to, std::uint64_t amountSats, std::uint64_t feeRateSatVb,
                                bool drainAll);
    // How the broadcast ends is submission::submitAndSettle's to decide (Models/Submission.h),
    // looking the txid up on every server. Sent or unknown (SendOutcomeUnknown), the
    // transaction is recorded as unconfirmed and the prepared send is gone: it is never signed
    // again. Any other failure spends nothing and keeps the prepared send.
    std::string signAndBroadcast(std::string_view mnemonic);
    void cancelPending();

    // Drops the wallet and closes its database file, so the files can be removed; the
    // service is unconfigured afterwards.
    void close();

    static bool validate(std::string_view address, btc::Network network);
    static std::string formatBTC(std::uint64_t sats);
    static std::optional<std::uint64_t> parseBTC(std::string_view text);

    static std::string scanFlagKey(btc::Network network);
    static std::filesystem::path databasePath(const std::filesystem::path& dataDir, btc::Network network);
    const std::filesystem::path& dataDir() const { return dataDir_; }

    // Test view of the kept transaction.
    std::optional<btc::Psbt> pendingPsbt() const;

private:
    struct DescriptorPair;
    static DescriptorPair publicDescriptors(std::string_view mnemonic, btc::Network network);
    struct Loaded;
    Loaded openWallet(std::string_view mnemonic, btc::Network network) const;
    void install(Loaded loaded, btc::Network network);
    std::uint64_t unixNow() const;
    // Returns once a server has the transaction; throws otherwise.
    void broadcast(const btc::Transaction& tx) const;
    // Under the mutex: drops the prepared send and records `tx` as an unconfirmed spend.
    void keepAsSent(const btc::Psbt& psbt, const btc::Transaction& tx);

    void publish();

    mutable std::mutex mutex_;
    std::mutex scanMutex_;         // one scan at a time; taken before mutex_, never while holding it
    std::uint64_t generation_ = 0; // bumped whenever the wallet is replaced or closed
    // Mirrors readable without waiting for a scan that holds the mutex.
    std::atomic<btc::Network::Value> publishedNetwork_{btc::Network::signet};
    std::atomic<bool> publishedConfigured_{false};
    std::optional<btc::Wallet> wallet_;
    std::optional<btc::WalletStore> persister_;
    btc::Network network_ = btc::Network::signet;
    std::optional<btc::Psbt> pendingPsbt_;
    bool hasFullScanned_ = false;
    std::filesystem::path dataDir_;

    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<Clock> clock_;
    std::string primaryBase_;
    std::string fallbackBase_;
};

} // namespace tarnwell
