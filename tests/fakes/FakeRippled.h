#pragma once

#include "fakes/FakeMount.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarnwell::testing {

// An XRP Ledger JSON-RPC server (rippled) on 127.0.0.1: answers each POST by the call's
// "method", logs every call. It has a server of its own, or answers under one path of a
// server it shares with other chains' fakes. Handlers run on the server's threads: a test
// holds an answer there on a Gate.
class FakeRippled : public FakeMount {
public:
    using Reply = FakeHttpServer::Reply;
    // Builds the reply from the call's first parameter object (null when there is none).
    using Handler = std::function<Reply(const nlohmann::json& params)>;

    // A server of its own, answering at "/".
    FakeRippled();
    // Answers POSTs to `path` of `server`, which it may outlive or not: the server keeps
    // the answers as long as it runs.
    // url() is the URL a client is given: "http://127.0.0.1:PORT/" or the shared server's path.
    FakeRippled(FakeHttpServer& server, std::string path);

    void answer(const std::string& method, Handler handler);
    // Replies {"result": result} to every call of the method.
    void result(const std::string& method, nlohmann::json result);
    // Replies this whole body to every call of the method.
    void reply(const std::string& method, nlohmann::json body);
    // The answer to every method without one of its own; with none those get 404.
    void otherwise(Handler handler);
    // The next reply for any method, before the handlers.
    void enqueue(Reply reply);
    // A submission sets `line` (then runs `submitted`, which may hold it) and is applied; every
    // method without an answer of its own answers as account_lines, with the test network's RLUSD
    // trust line while `line` holds.
    void addTrustLineOnSubmit(std::atomic<bool>& line, std::function<void()> submitted = {});

    // Every request body received, parsed.
    std::vector<nlohmann::json> calls() const;
    std::vector<std::string> methods() const;

    // An HTTP 200 reply with this body.
    static Reply json(const nlohmann::json& body) { return FakeHttpServer::json(body); }
    // account_info's result for a validated account.
    static nlohmann::json accountInfo(const std::string& balance, std::uint64_t ownerCount, std::uint64_t sequence = 7,
                                      std::uint64_t ledgerIndex = 1000);
    // The result for an account the ledger does not hold.
    static nlohmann::json actNotFound();
    // One trust line of account_lines' result.
    static nlohmann::json line(const std::string& account, const std::string& currency, const std::string& balance);
    // The RLUSD trust line of the test network, as account_lines lists it.
    static nlohmann::json testnetRlusdLine(const std::string& balance);
    // account_lines' whole answer with these lines, or with none.
    static nlohmann::json linesAnswer(nlohmann::json lines);
    static nlohmann::json linesAnswer();

private:
    struct Answers {
        std::mutex mutex;
        std::map<std::string, Handler> byMethod;
        Handler otherwise;
    };
    void serve();

    std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();
};

} // namespace tarnwell::testing
