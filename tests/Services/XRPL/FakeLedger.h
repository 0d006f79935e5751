/*
 * Simulates an XRP Ledger JSON-RPC server for tests. The constructor registers one POST "/" route:
 * it parses the body, picks the handler registered for the body's "method" string, and calls it
 * with the first "params" element. Handlers are set or replaced under a mutex by answer and
 * result. Replies queued with enqueue go to the server's own queue. calls and methods read back
 * the server's log of received bodies. The free helpers build typical payloads: an account_info
 * result, an actNotFound error and one trust line.
 */
#pragma once

#include "fakes/FakeHttpServer.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tarnwell::testing::xrpl {

// One XRP Ledger JSON-RPC server on 127.0.0.1: answers by method, logs every call.
class FakeLedger {
public:
    using Reply = FakeHttpServer::Reply;
    using Handler = std::function<Reply(const nlohmann::json& params)>;

    FakeLedger()
    {
        // std::mutex makes FakeLedger neither copyable nor movable, so the this captured by the
        // route stays valid for the object's whole life.
        server.on("POST", "/", [this](const FakeHttpServer::Request& request) {
            // Parsing without exceptions turns a malformed body into a discarded value. That value
            // is no object, so the request ends in the 404 reply below.
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            Handler handler;
            if (body.is_object() && body.contains("method") && body["method"].is_string()) {
                // The lock covers only the copy of the handler. The handler then runs unlocked, so
                // it may itself call answer or result, or call back into the code under test,
                // without deadlock.
                std::lock_guard lock(mutex_);
                const auto it = handlers_.find(body["method"].get<std::string>());
                if (it != handlers_.end()) handler = it->second;
            }
            if (!handler) return Reply{404, ""};
            const auto& params = body["params"];
            // An empty or non-array params gives the handler a null json.
            return handler(params.is_array() && !params.empty() ? params[0] : nlohmann::json());
        });
    }

    // "http://127.0.0.1:PORT/"
    std::string url() const { return server.baseUrl() + "/"; }

    void answer(const std::string& method, Handler handler)
    {
        std::lock_guard lock(mutex_);
        // A later handler for the same method replaces the earlier one for every following
        // request.
        handlers_[method] = std::move(handler);
    }
    // Replies {"result": result} to every call of the method.
    void result(const std::string& method, nlohmann::json result)
    {
        answer(method, [result](const nlohmann::json&) {
            return Reply{200, nlohmann::json{{"result", result}}.dump()};
        });
    }
    // The next reply for any method, before the handlers.
    void enqueue(Reply reply) { server.enqueue("POST", "/", std::move(reply)); }

    // Every request body received, parsed.
    std::vector<nlohmann::json> calls() const
    {
        std::vector<nlohmann::json> out;
        for (const auto& r : server.received()) out.push_back(nlohmann::json::parse(r.body, nullptr, false));
        return out;
    }
    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        for (const auto& c : calls())
            out.push_back(c.is_object() && c.contains("method") ? c["method"].get<std::string>() : "?");
        return out;
    }

    FakeHttpServer server;

private:
    std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
};

inline nlohmann::json accountInfo(const std::string& balance, std::uint64_t ownerCount, std::uint64_t sequence = 7,
                                  std::uint64_t ledgerIndex = 1000)
{
    return {{"account_data", {{"Balance", balance}, {"OwnerCount", ownerCount}, {"Sequence", sequence}}},
            {"ledger_index", ledgerIndex},
            {"validated", true},
            {"status", "success"}};
}

inline nlohmann::json actNotFound()
{
    return {{"error", "actNotFound"}, {"error_code", 19}, {"error_message", "Account not found."}, {"status", "error"}};
}

inline nlohmann::json line(const std::string& account, const std::string& currency, const std::string& balance)
{
    return {{"account", account}, {"currency", currency}, {"balance", balance}, {"limit", "1000000000"}};
}

} // namespace tarnwell::testing::xrpl
