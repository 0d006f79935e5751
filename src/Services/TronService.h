#pragma once

#include "Chains/Tron/Network.h"
#include "Chains/Tron/TronGridClient.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Preferences.h"
#include "Services/ChainAccount.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarnwell {

// The wallet's Tron account: its address, TRX and USDT (TRC-20) balances, fee estimates
// and locally signed sends through the public Tron HTTP API ("TronGrid").
// The recovery phrase is passed in for each operation that needs the key and never kept.
class TronService {
public:
    struct TronBalances {
        std::uint64_t trxSun = 0;
        std::uint64_t usdtUnits = 0;
        bool operator==(const TronBalances&) const = default;
    };

    // Made by estimateSend and handed back to send once the user has reviewed it.
    struct PreparedTronSend {
        std::string recipient;         // exactly as passed to the estimate
        std::uint64_t amountUnits = 0; // sun for TRX, base units for USDT
        bool isUSDT = false;
        std::uint64_t estimatedFeeSun = 0;
        tron::Network network = tron::Network::nile; // the network it was estimated, and must be sent, on
        bool operator==(const PreparedTronSend&) const = default;
    };

    // One API base per network; tests point them at 127.0.0.1.
    struct Endpoints {
        std::string mainnet;
        std::string nile;
        // The public TronGrid service of each network.
        static Endpoints production();
    };

    // A reply body that is not JSON, where the service passes it on unwrapped.
    using DecodingError = tron::DecodingError;

    static constexpr std::string_view networkKey = "tarnwell.tron.network";
    static constexpr unsigned usdtDecimals = 6;
    static constexpr unsigned trxDecimals = 6;

    // Preferences default to the user's preferences file; the application passes its own.
    explicit TronService(std::shared_ptr<HttpClient> http = defaultHttpClient(),
                         std::shared_ptr<Preferences> preferences = nullptr,
                         std::shared_ptr<Clock> clock = systemClock(), Endpoints endpoints = Endpoints::production());

    // Reads the network preference, then derives the address of the phrase. An invalid
    // phrase throws WalletError::invalidMnemonic and leaves the earlier address.
    void configure(std::string_view mnemonic);
    bool isConfigured() const;
    tron::Network currentNetwork() const;
    std::optional<std::string> publicAddress() const;
    // Stores the choice, then selects it. The address stays.
    void switchNetwork(tron::Network to);

    TronBalances fetchBalances(std::stop_token stop = {});
    // Checks the recipient and prices the transfer; balances are not compared.
    PreparedTronSend estimateSend(std::string_view to, std::uint64_t amountUnits, bool isUSDT,
                                  std::stop_token stop = {});
    // Builds, signs and broadcasts the reviewed transfer on the network it was reviewed on;
    // returns the transaction id as 64 lower-case hex digits. How the broadcast ends is
    // submission::submitAndSettle's to decide (Models/Submission.h), looking it up by that id.
    std::string send(const PreparedTronSend& prepared, std::string_view mnemonic, std::stop_token stop = {});

    static bool validate(std::string_view address);
    static std::string formatTRX(std::uint64_t sun);
    static std::optional<std::uint64_t> parseTRX(std::string_view text);
    static std::optional<std::uint64_t> parseUSDT(std::string_view text);
    // The 21 bytes of a Base58Check text (checksum verified) as 42 lower-case hex digits.
    static std::optional<std::string> base58ToHex(std::string_view address);

private:
    tron::TronGridClient client(tron::Network network, std::stop_token stop) const;
    std::string requireAddress() const;

    const std::shared_ptr<HttpClient> http_;
    const std::shared_ptr<Preferences> preferences_;
    const std::shared_ptr<Clock> clock_;
    const Endpoints endpoints_;

    ChainAccount<tron::Network> account_{tron::Network::nile};
};

} // namespace tarnwell
