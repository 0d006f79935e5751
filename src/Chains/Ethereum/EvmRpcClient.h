#pragma once

#include "Models/Submission.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/SecureBytes.h"
#include "Utils/BigUInt.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The chain id each endpoint the user set answered, by its URL: asked once per URL for as
// long as the holder keeps this, so a changed endpoint is asked again.
class EndpointChains {
public:
    std::optional<BigUInt> known(const std::string& url) const;
    void remember(const std::string& url, const BigUInt& chainID);

private:
    mutable std::mutex mutex_;
    std::map<std::string, BigUInt> chains_;
};

// Ethereum JSON-RPC 2.0 over one network's endpoints, with one retry per endpoint,
// demotion of failing or rate-limited endpoints and failover. Every network failure is
// WalletError::rpc; a triggered stop token ends a call at once with HttpCancelled.
// Endpoint health lives as long as the instance: make one per piece of work.
class EvmRpcClient {
public:
    struct Receipt {
        bool succeeded = false;
        std::optional<BigUInt> blockNumber;
    };

    // The first endpoint, the user's own, is not used once its eth_chainId names another chain
    // than `chainID`: it is passed over and `firstEndpointRefusal` says why. Until it has
    // answered eth_chainId (or refused to say) it is not used.
    struct FirstEndpointCheck {
        BigUInt chainID;
        std::string networkName;
        std::shared_ptr<EndpointChains> chains;
    };

    static constexpr std::chrono::milliseconds defaultTimeout{15000};
    static constexpr std::chrono::milliseconds retryPause{500};
    static constexpr std::chrono::seconds demotionTime{60};

    explicit EvmRpcClient(std::vector<std::string> urls, std::shared_ptr<HttpClient> http = defaultHttpClient(),
                          std::shared_ptr<Clock> clock = systemClock(),
                          std::chrono::milliseconds timeout = defaultTimeout);
    EvmRpcClient(const EvmRpcClient&) = delete;
    EvmRpcClient& operator=(const EvmRpcClient&) = delete;

    const std::vector<std::string>& urls() const noexcept { return urls_; }
    const std::shared_ptr<Clock>& clock() const noexcept { return clock_; }

    void checkFirstEndpoint(FirstEndpointCheck check);
    // "The custom endpoint serves another chain (chain ID 84532), not Ethereum." once the
    // first endpoint was found to serve another chain; nothing otherwise.
    std::optional<std::string> firstEndpointRefusal() const;

    BigUInt chainID(std::stop_token stop = {});
    BigUInt balance(std::string_view address, std::stop_token stop = {});
    // The raw result text of eth_call, unconverted.
    std::string call(std::string_view to, ByteView data, std::stop_token stop = {});
    BigUInt transactionCount(std::string_view address, std::stop_token stop = {});
    BigUInt estimateGas(std::string_view from, std::string_view to, const BigUInt& valueWei, ByteView data,
                        std::stop_token stop = {});
    BigUInt gasPrice(std::stop_token stop = {});
    BigUInt maxPriorityFeePerGas(std::stop_token stop = {});
    BigUInt latestBaseFee(std::stop_token stop = {});
    // The hash text the endpoint answered, unchanged.
    std::string sendRawTransaction(ByteView signedTransaction, std::stop_token stop = {});
    // Broadcasts the transaction whose hash is `ownHash` and adds what each attempt on each
    // endpoint answered to `answers`: a node's "already known" for it, a used nonce, a refusal
    // of its bytes that every node gives alike, another refusal, or no verdict (a lost or
    // unreadable answer, a gateway's status, a result that is not its hash). Throws only
    // HttpCancelled.
    void submitRawTransaction(ByteView signedTransaction, std::string_view ownHash,
                              std::vector<submission::Answer>& answers, std::stop_token stop = {});
    // Nothing while the transaction is not mined.
    std::optional<Receipt> transactionReceipt(std::string_view hash, std::stop_token stop = {});
    // What a node knows of the transaction under this hash: sent (pending or mined) where its
    // answer names this very hash, not found where it answers null, no answer otherwise.
    // Failures are WalletError::rpc as for every call.
    submission::Finding findTransaction(std::string_view hash, std::stop_token stop = {});

private:
    std::vector<std::size_t> orderedEndpoints();
    // With `answers`, every attempt's outcome is added to it, a JSON-RPC error read by `readError`.
    using ReadError = submission::Verdict (*)(const std::string& message, std::string_view ownHash);
    nlohmann::json request(const std::string& method, nlohmann::json params, std::stop_token stop,
                           std::vector<submission::Answer>* answers = nullptr, ReadError readError = nullptr,
                           std::string_view ownHash = {});
    enum class Check { serves, passedOver, noAnswer };
    // `failure` becomes the endpoint's failure when it gave no answer.
    Check checkEndpoint(std::size_t index, std::stop_token stop, std::string& failure);
    BigUInt quantity(const std::string& method, nlohmann::json params, std::stop_token stop);
    void demote(std::size_t index);

    const std::vector<std::string> urls_;
    const std::shared_ptr<HttpClient> http_;
    const std::shared_ptr<Clock> clock_;
    const std::chrono::milliseconds timeout_;

    mutable std::mutex mutex_;
    std::int64_t nextID_ = 1;
    std::size_t preferred_ = 0;
    std::map<std::size_t, std::chrono::steady_clock::time_point> demotedUntil_;
    std::optional<FirstEndpointCheck> firstCheck_;
    bool firstChecked_ = false;
    std::optional<std::string> firstRefusal_;
};

} // namespace tarnwell
