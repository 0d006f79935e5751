#pragma once

#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/SecureBytes.h"
#include "Utils/BigUInt.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Ethereum JSON-RPC 2.0 over one network's endpoints, with one retry per endpoint,
// demotion of failing or rate-limited endpoints and failover. Every network failure is
// WalletError::rpc; a triggered stop token ends a call at once with HttpCancelled.
// Endpoint health lives as long as the instance: make one per piece of work.
class RPCService {
public:
    struct Receipt {
        bool succeeded = false;
        std::optional<BigUInt> blockNumber;
    };

    static constexpr std::chrono::milliseconds defaultTimeout{15000};
    static constexpr std::chrono::milliseconds retryPause{500};
    static constexpr std::chrono::seconds demotionTime{60};

    explicit RPCService(std::vector<std::string> urls, std::shared_ptr<HttpClient> http = defaultHttpClient(),
                        std::shared_ptr<Clock> clock = systemClock(),
                        std::chrono::milliseconds timeout = defaultTimeout);
    RPCService(const RPCService&) = delete;
    RPCService& operator=(const RPCService&) = delete;

    const std::vector<std::string>& urls() const noexcept { return urls_; }
    const std::shared_ptr<Clock>& clock() const noexcept { return clock_; }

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
    // Nothing while the transaction is not mined.
    std::optional<Receipt> transactionReceipt(std::string_view hash, std::stop_token stop = {});
    // Whether a node knows the transaction (pending or mined) under this hash.
    bool hasTransaction(std::string_view hash, std::stop_token stop = {});

private:
    std::vector<std::size_t> orderedEndpoints();
    nlohmann::json request(const std::string& method, nlohmann::json params, std::stop_token stop);
    BigUInt quantity(const std::string& method, nlohmann::json params, std::stop_token stop);
    void demote(std::size_t index);

    const std::vector<std::string> urls_;
    const std::shared_ptr<HttpClient> http_;
    const std::shared_ptr<Clock> clock_;
    const std::chrono::milliseconds timeout_;

    std::mutex mutex_;
    std::int64_t nextID_ = 1;
    std::size_t preferred_ = 0;
    std::map<std::size_t, std::chrono::steady_clock::time_point> demotedUntil_;
};

} // namespace tarnwell
