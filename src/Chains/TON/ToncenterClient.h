#pragma once

#include "Chains/TON/Cell.h"
#include "Models/Submission.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::ton {

// Keeps the requests of every client that shares it at least `spacing` apart, across
// threads: one goes out once `spacing` has passed since the last one went out and since it
// ended, so the server never sees two closer than that however long the way took.
class RequestSpacing {
public:
    RequestSpacing(std::shared_ptr<Clock> clock, std::chrono::milliseconds spacing);

    // Waits for its turn, then sends. A stop while waiting throws HttpCancelled and sends nothing.
    HttpResponse send(HttpClient& http, const HttpRequest& request, std::stop_token stop);

private:
    void waitForTurn(std::stop_token stop);

    std::shared_ptr<Clock> clock_;
    std::chrono::milliseconds spacing_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_;
};

// A reply body that is not JSON.
class DecodingError : public std::runtime_error {
public:
    DecodingError();
};

// A wallet contract as getWalletInformation describes it.
struct WalletInformation {
    std::uint64_t balance = 0;               // nanotons; 0 when missing or unreadable
    std::optional<std::string> accountState; // "active", "uninitialized", "frozen", ...
    bool hasSeqno = false;                   // the answer has a "seqno" member
    std::optional<std::uint32_t> seqno;      // that member, when a whole number within 32 bits
};

// The first entry of a v3 jetton wallet list.
struct JettonWalletEntry {
    std::optional<std::string> address; // as the server wrote it, unchecked
    std::uint64_t balance = 0;          // base units; 0 when missing or unreadable
};

// One of an account's transactions as getTransactions lists it.
struct RecentTransaction {
    std::string inMessageHash;              // the incoming message's "hash" as given; empty when none
    CellRef externalBody;                   // an inbound external message's body; null when none or unreadable
    std::optional<std::size_t> outMessages; // how many messages it sent out; none when not said
};

// TON Center's HTTP API, v2 and v3, under one origin. Every request has a 20-second limit
// and waits its turn on the shared spacing. The status line is not read: the body says what
// happened. Transport failures pass through as HttpTransportError (or HttpCancelled); a body
// that is not JSON throws DecodingError (notJsonMessage); JSON other than an object
// throws WalletError::rpc("Malformed toncenter response.").
class ToncenterClient {
public:
    static constexpr std::string_view v2Path = "/api/v2";
    static constexpr std::string_view v3Path = "/api/v3";
    // The public API's rate limit without a key.
    static constexpr std::chrono::milliseconds requestSpacing{1100};
    static constexpr std::chrono::seconds requestTimeout{20};

    // `origin` without a trailing "/": "https://toncenter.com".
    ToncenterClient(std::shared_ptr<HttpClient> http, std::shared_ptr<RequestSpacing> spacing, std::string origin);

    // v2 getWalletInformation. An answer without "ok": true and a "result" object throws
    // WalletError::rpc with its "error" text, or "toncenter query failed." when that is
    // missing or empty.
    WalletInformation getWalletInformation(std::string_view address, std::stop_token stop);
    // v3 jetton/wallets with limit 1: the owner's wallet of the jetton `master`; nothing when
    // the answer lists none.
    std::optional<JettonWalletEntry> jettonWallet(std::string_view owner, std::string_view master,
                                                  std::stop_token stop);
    // v2 sendBoc with a JSON body, and what its answer says of the message: accepted, shown as
    // the result's "hash" where it has one (not empty); the wallet's refusal of its sequence
    // number (exit code 33) may be of this very message; a gateway's 502, 503 or 504 whatever
    // the body, an answer that is not the API's object, or an error that names a time-out or the
    // lite server's network (and no rejection of the message) says nothing; any other refusal is
    // WalletError::rpc with its "error" text, or "Broadcast failed.". Throws only HttpCancelled.
    submission::Answer submitBoc(const std::string& boc, std::stop_token stop);
    // v2 getTransactions, the newest `limit` of the account, newest first. An answer without
    // "ok": true and a "result" list throws WalletError::rpc as above.
    std::vector<RecentTransaction> recentTransactions(std::string_view address, unsigned limit, std::stop_token stop);

private:
    HttpResponse send(HttpRequest request, std::stop_token stop);
    // The object a GET of `url` answered.
    nlohmann::json getObject(const std::string& url, std::stop_token stop);

    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<RequestSpacing> spacing_;
    std::string origin_;
};

} // namespace tarnwell::ton
