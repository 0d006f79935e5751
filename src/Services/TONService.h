#pragma once

#include "Chains/TON/Network.h"
#include "Chains/TON/ToncenterClient.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Preferences.h"
#include "Services/ChainAccount.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarnwell {

// The wallet's TON account: a v4R2 wallet of the phrase's Ed25519 key, its TON and
// USDT jetton balances through the TON HTTP API, and its sends. Every request to that
// API is spaced at least 1.1 seconds from the one before, across all callers.
class TONService {
public:
    struct TONBalances {
        std::uint64_t nanotons = 0;
        std::uint64_t usdtUnits = 0; // always 0 on testnet
        bool deployed = false;
        bool operator==(const TONBalances&) const = default;
    };

    // A reviewed transfer; only estimateSend makes one.
    class PreparedTONSend {
    public:
        const std::string& recipient() const noexcept { return recipient_; }
        std::uint64_t amountUnits() const noexcept { return amountUnits_; }
        bool isUSDT() const noexcept { return isUSDT_; }
        std::uint64_t estimatedFeeNanotons() const noexcept { return estimatedFeeNanotons_; }
        ton::Network network() const noexcept { return network_; }

    private:
        friend class TONService;
        PreparedTONSend(std::string recipient, std::uint64_t amountUnits, bool isUSDT, std::uint64_t fee,
                        ton::Network network)
            : recipient_(std::move(recipient)),
              amountUnits_(amountUnits),
              isUSDT_(isUSDT),
              estimatedFeeNanotons_(fee),
              network_(network)
        {
        }
        std::string recipient_;
        std::uint64_t amountUnits_;
        bool isUSDT_;
        std::uint64_t estimatedFeeNanotons_;
        ton::Network network_;
    };

    // Where the API of each network lives: an origin, under which "/api/v2" and "/api/v3".
    struct Endpoints {
        std::string mainnet;
        std::string testnet;
        // The public service.
        static Endpoints production();
        const std::string& origin(ton::Network network) const
        {
            return network == ton::Network::mainnet ? mainnet : testnet;
        }
    };

    static constexpr const char* networkKey = "tarnwell.ton.network";
    static constexpr unsigned tonDecimals = 9;
    static constexpr unsigned usdtDecimals = 6;
    static constexpr std::chrono::milliseconds requestSpacing = ton::ToncenterClient::requestSpacing;
    static constexpr std::chrono::seconds requestTimeout = ton::ToncenterClient::requestTimeout;
    static constexpr std::uint64_t tonTransferFee = 5'000'000;
    static constexpr std::uint64_t usdtTransferFee = 70'000'000;
    static constexpr std::uint64_t jettonForwardAmount = 1;
    static constexpr std::uint8_t sendMode = 3; // pay fees separately, ignore action errors
    static constexpr std::uint32_t validitySeconds = 300;

    explicit TONService(std::shared_ptr<HttpClient> http = defaultHttpClient(),
                        std::shared_ptr<Preferences> preferences = defaultPreferences(),
                        std::shared_ptr<Clock> clock = systemClock(), Endpoints endpoints = Endpoints::production());

    // Reads the network preference, then derives the address. An invalid phrase throws
    // WalletError::invalidMnemonic with the network already read and the address kept.
    void configure(std::string_view mnemonic);
    bool isConfigured() const;
    ton::Network currentNetwork() const;
    std::optional<std::string> publicAddress() const;
    void switchNetwork(ton::Network to);

    TONBalances fetchBalances(std::stop_token stop = {});
    PreparedTONSend estimateSend(std::string_view to, std::uint64_t amountUnits, bool isUSDT,
                                 std::stop_token stop = {});
    // Signs and broadcasts on the network the send was reviewed on; returns the
    // broadcast's hash, or the wallet's address when the reply carries none or when the look-up
    // found the message (the wallet's sequence number past the message's, and its transaction
    // taking this very message). How it ends is submission::submitAndSettle's to decide
    // (Models/Submission.h); SendOutcomeUnknown names the message's hash.
    std::string send(const PreparedTONSend& prepared, std::string_view mnemonic, std::stop_token stop = {});

    static bool validate(std::string_view address);
    static std::string formatTON(std::uint64_t nanotons);
    static std::optional<std::uint64_t> parseTON(std::string_view text);
    static std::optional<std::uint64_t> parseUSDT(std::string_view text);

private:
    // The API of `network`; all of them share one spacing.
    ton::ToncenterClient client(ton::Network network) const;
    std::optional<std::string> myJettonWallet(const std::string& address, ton::Network network,
                                              std::stop_token stop) const;

    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<Clock> clock_;
    Endpoints endpoints_;
    std::shared_ptr<ton::RequestSpacing> spacing_;

    ChainAccount<ton::Network> account_{ton::Network::testnet};
};

} // namespace tarnwell
