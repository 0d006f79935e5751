#pragma once

#include "Chains/Tron/BlockHeader.h"
#include "Chains/Tron/Transaction.h"
#include "Models/Submission.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarnwell::tron {

// A reply body that is not JSON, passed on unwrapped by the calls that are tried once.
class DecodingError : public std::runtime_error {
public:
    DecodingError();
};

// TronGrid, the public HTTP API of one Tron network, at one base address. Every request
// gives up after `requestTimeout`. The /wallet reads are tried up to `postAttempts` times,
// pausing `retryStep` times the attempt number in between: a 403 (rate limit), a body that
// is not JSON or not an object is tried again, and the last failure throws WalletError::rpc,
// a transport failure worded as it was. The account GET and the broadcast are tried once:
// their transport failures pass through as HttpTransportError (or HttpCancelled) and a body
// that is not JSON throws DecodingError.
class TronGridClient {
public:
    static constexpr std::chrono::milliseconds requestTimeout{20000};
    static constexpr int postAttempts = 3;
    static constexpr std::chrono::milliseconds retryStep{1200};

    struct AccountBalances {
        std::uint64_t sun = 0;
        std::uint64_t tokenUnits = 0; // of the one TRC-20 contract asked for
    };

    TronGridClient(std::shared_ptr<HttpClient> http, std::shared_ptr<Clock> clock, std::string base,
                   std::stop_token stop = {});

    // GET /v1/accounts/<address>; only the first account of "data" counts, and an empty
    // list (an account the network has never seen) holds nothing. A reply without a "data"
    // list of objects throws WalletError::rpc. A balance that is not a whole number within
    // 64 bits reads as 0. The token holds the last readable figure the "trc20" entries give
    // for its contract; 0 when there is none or any entry is not an object of texts.
    AccountBalances accountBalances(std::string_view address, std::string_view tokenContract);
    // POST /wallet/getaccount: whether the node knows the account.
    bool accountExists(std::string_view address);
    // POST /wallet/triggerconstantcontract: runs the call without sending it and returns the
    // "energy_used" it reports; nullopt when the figure is missing or not a whole number of
    // at least 0. A figure beyond 64 bits reads as the largest 64-bit value.
    std::optional<std::uint64_t> triggerConstantContract(std::string_view owner, std::string_view contract,
                                                         std::string_view functionSelector, std::string_view parameter);
    // POST /wallet/getnowblock: the newest block's header; nullopt when a field is missing or
    // out of range. Hash fields that are not hex read as empty.
    std::optional<BlockHeader> nowBlock();
    // POST /wallet/broadcasttransaction with the signed transaction, and what the answer says
    // of it: accepted; DUP_TRANSACTION_ERROR names this very transaction (its id is the hash of
    // what was signed); a gateway's 502, 503 or 504 whatever the body, or an answer that is not
    // the API's object, says nothing; any other refusal is WalletError::rpc with the node's own
    // words where it sent readable ones, else its code, else "Broadcast rejected.". Throws only
    // HttpCancelled.
    submission::Answer submitTransaction(const Transaction& transaction, ByteView signature);
    // POST /wallet/gettransactionfrompending, then /wallet/gettransactionbyid: what the network
    // holds of the transaction of `txid` (64 hex digits). Waiting for a block, or in one without
    // a result or with "SUCCESS", it is sent; in a block with another result of its contract
    // ("OUT_OF_ENERGY", "REVERT", ...: the fee is burnt, nothing else moved) it failed, in
    // words naming that result. In that order a transaction that moves into a block between the
    // two reads is not missed. Read with the retries of the other /wallet reads; their last
    // failure, an answer with an error status, or one that names another transaction, throws; an
    // empty object from both is not found.
    submission::Finding findTransaction(std::string_view txid);

private:
    // The body is sent with its fields in the order given. With `onlySuccess`, an answer with
    // an error status (500 and above) is a failure like an unreadable one.
    nlohmann::json post(std::string_view path, const nlohmann::ordered_json& body, bool onlySuccess = false);
    nlohmann::json get(std::string_view path);

    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<Clock> clock_;
    std::string base_;
    std::stop_token stop_;
};

} // namespace tarnwell::tron
