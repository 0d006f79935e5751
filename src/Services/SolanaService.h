#pragma once

#include "Chains/Solana/Keypair.h"
#include "Chains/Solana/Network.h"
#include "Chains/Solana/PublicKey.h"
#include "Chains/Solana/RpcClient.h"
#include "Platform/Http.h"
#include "Platform/Preferences.h"
#include "Services/ChainAccount.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarnwell {

// The wallet's Solana account: its address, SOL and USDC balances, fee estimates and
// transfers on mainnet or devnet. Keeps only the address and the selected network; the
// key pair is derived again for every send and dropped afterwards. Thread-safe; every
// call blocks its caller, and no lock is held during network I/O.
class SolanaService {
public:
    struct SolanaBalances {
        std::uint64_t lamports = 0;
        std::uint64_t usdcUnits = 0;
        bool operator==(const SolanaBalances&) const = default;
    };

    struct PreparedSOLSend {
        std::string recipient;
        std::uint64_t amountUnits = 0; // lamports for SOL, base units for USDC
        bool isUSDC = false;
        std::uint64_t estimatedFeeLamports = 0;
        bool createsTokenAccount = false;
        sol::Network network;
        bool operator==(const PreparedSOLSend&) const = default;
    };

    // JSON-RPC endpoints per network; tests point them at 127.0.0.1.
    struct Endpoints {
        std::string mainnet;
        std::string mainnetFallback; // for the SOL balance only, after the primary failed
        std::string devnet;
        // How long a request waits for its answer.
        std::chrono::milliseconds timeout = sol::RpcClient::defaultTimeout;
        static Endpoints production();
        const std::string& rpcURL(sol::Network network) const
        {
            return network == sol::Network::mainnet ? mainnet : devnet;
        }
    };

    static constexpr std::string_view networkKey = "tarnwell.solana.network";
    static constexpr unsigned usdcDecimals = 6;
    static constexpr unsigned solDecimals = 9;
    static constexpr std::string_view tokenProgramId = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
    static constexpr std::uint64_t signatureFeeLamports = 5000;
    static constexpr std::uint64_t tokenAccountSize = 165;
    static constexpr std::uint64_t fallbackRentLamports = 2039280;
    static constexpr std::uint64_t fallbackCreateFeeLamports = 2044280;

    // A null `preferences` uses the process-wide preferences.
    explicit SolanaService(std::shared_ptr<HttpClient> http = defaultHttpClient(),
                           std::shared_ptr<Preferences> preferences = nullptr,
                           Endpoints endpoints = Endpoints::production());

    // Reads the network preference, then derives the address from the phrase. A refused
    // phrase is thrown unchanged; the network is set by then and the address unchanged.
    void configure(std::string_view mnemonic);
    bool isConfigured() const;
    sol::Network currentNetwork() const;
    std::optional<std::string> publicAddress() const;
    // Stores the choice and selects it; the address stays.
    void switchNetwork(sol::Network network);

    SolanaBalances fetchBalances(std::stop_token stop = {});
    // Checks the recipient and estimates the fee in lamports; does not look at balances.
    PreparedSOLSend estimateSend(std::string_view to, std::uint64_t amountUnits, bool isUSDC,
                                 std::stop_token stop = {});
    // Prepares, signs and submits the reviewed transfer; returns its signature (Base58).
    // Refuses, before any request, when the selected network is not the reviewed one. How the
    // submission ends is submission::submitAndSettle's to decide (Models/Submission.h), the
    // node's record of the signature its look-up.
    std::string send(const PreparedSOLSend& prepared, std::string_view mnemonic, std::stop_token stop = {});

    static bool validate(std::string_view address);
    static std::string formatSOL(std::uint64_t lamports);
    static std::optional<std::uint64_t> parseSOL(std::string_view text);
    static std::optional<std::uint64_t> parseUSDC(std::string_view text);

private:
    sol::PublicKey usdcATA() const;
    static sol::Keypair deriveKeyPair(std::string_view mnemonic, sol::Network network);
    std::string sendUSDC(const PreparedSOLSend& prepared, const sol::Keypair& keyPair, sol::Network network,
                         std::stop_token stop);
    sol::RpcClient clientFor(sol::Network network, std::stop_token stop) const;

    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<Preferences> preferences_;
    Endpoints endpoints_;

    ChainAccount<sol::Network> account_{sol::Network::devnet};
};

} // namespace tarnwell
