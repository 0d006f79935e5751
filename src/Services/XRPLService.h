#pragma once

#include "Chains/XRPL/Network.h"
#include "Chains/XRPL/RpcClient.h"
#include "Platform/Http.h"
#include "Platform/Preferences.h"
#include "Services/ChainAccount.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwell {

// The wallet's XRP Ledger account: address, XRP and RLUSD balances, estimates, payments
// and the RLUSD trust line, over the ledger's JSON-RPC servers. Keeps only the address and
// the selected network; the phrase is passed in for each operation that signs.
class XRPLService {
public:
    struct XRPLBalances {
        std::uint64_t drops = 0;
        std::uint64_t reserveDrops = 0;
        std::string rlusdValue = "0";
        bool hasRLUSDTrustline = false;
        bool accountExists = false;

        std::uint64_t spendableDrops() const noexcept { return drops > reserveDrops ? drops - reserveDrops : 0; }
        bool operator==(const XRPLBalances&) const = default;
    };

    struct PreparedXRPLSend {
        std::string recipient;
        std::uint64_t amountDrops = 0;
        std::string amountValue;
        bool isRLUSD = false;
        std::uint64_t feeDrops = 0;
        bool activatesRecipient = false;
        xrpl::Network network = xrpl::Network::testnet;
        bool operator==(const PreparedXRPLSend&) const = default;
    };

    // The JSON-RPC servers of each network, in the order tried, and how long each call waits.
    struct Endpoints {
        std::vector<std::string> mainnet;
        std::vector<std::string> testnet;
        std::chrono::milliseconds timeout = xrpl::RpcClient::requestTimeout;
        // The public servers.
        static Endpoints production();
    };

    static constexpr std::string_view networkKey = "tarnwell.xrpl.network";
    static constexpr std::string_view rlusdCurrencyHex = "524C555344000000000000000000000000000000";
    static constexpr unsigned xrpDecimals = 6;
    static constexpr std::uint64_t trustSetFeeDrops = 12;
    // What the ledger locks of an account's XRP: the base reserve, and per object it owns (a trust line).
    static constexpr std::uint64_t baseReserveDrops = 1'000'000;
    static constexpr std::uint64_t ownerReserveDrops = 200'000;
    // The least a payment to an account the ledger does not know yet may bring.
    static constexpr std::uint64_t newAccountMinimumDrops = 1'000'000;
    static constexpr std::string_view rlusdTrustLimit = "1000000000";

    // Without a store of its own the service uses the process's one preferences store.
    explicit XRPLService(std::shared_ptr<Preferences> preferences = nullptr,
                         std::shared_ptr<HttpClient> http = defaultHttpClient(),
                         Endpoints servers = Endpoints::production());

    // Reads the network preference, then derives the address. Throws
    // WalletError::invalidMnemonic (the network is set already; the address stays).
    void configure(std::string_view mnemonic);
    bool isConfigured() const;
    xrpl::Network currentNetwork() const;
    std::optional<std::string> publicAddress() const;
    // Stores the choice and selects it; the address stays.
    void switchNetwork(xrpl::Network to);

    XRPLBalances fetchBalances(std::stop_token stop = {});
    PreparedXRPLSend estimateSend(std::string_view to, std::uint64_t amountDrops, std::string_view amountValue,
                                  bool isRLUSD, std::stop_token stop = {});
    // Signs and submits the payment on the network it was estimated on; returns its hash.
    // How the submission ends is submission::submitAndSettle's to decide (Models/Submission.h),
    // the ledger's "tx" of the hash its look-up (the same for the trust line).
    std::string send(const PreparedXRPLSend& prepared, std::string_view mnemonic, std::stop_token stop = {});
    // Signs and submits the TrustSet for RLUSD of the current network's issuer; returns its hash.
    std::string createRLUSDTrustline(std::string_view mnemonic, std::stop_token stop = {});

    // Classic address check, on the text exactly as given.
    static bool validate(std::string_view address);
    static std::string formatXRP(std::uint64_t drops);
    // White space and line breaks around the text removed, a comma read as the point.
    static std::optional<std::uint64_t> parseXRP(std::string_view text);
    // The amount text to send (blanks and line breaks around it removed, commas made points),
    // or nullopt when it is not an amount above zero with at most 15 decimals that the ledger
    // holds exactly.
    static std::optional<std::string> validRLUSDAmount(std::string_view text);
    // Why validRLUSDAmount refuses the text, in words for the form; nullopt when it accepts it.
    static std::optional<std::string> rlusdAmountProblem(std::string_view text);

private:
    struct SigningContext {
        std::uint32_t sequence = 0;
        std::uint32_t lastLedger = 0;
    };

    const xrpl::RpcClient& clientOf(xrpl::Network network) const;
    bool recipientHasRLUSDTrustline(xrpl::Network network, const std::string& account, std::stop_token stop);
    SigningContext signingContext(xrpl::Network network, const std::string& address, std::stop_token stop);
    std::string submit(xrpl::Network network, const std::string& blobHex, const std::string& ownHash,
                       std::stop_token stop);
    // The configured address, or WalletError::internalError("XRPL not configured.").
    std::string requireAddress() const;

    std::shared_ptr<Preferences> preferences_;
    xrpl::RpcClient mainnet_;
    xrpl::RpcClient testnet_;

    ChainAccount<xrpl::Network> account_{xrpl::Network::testnet};
};

} // namespace tarnwell
