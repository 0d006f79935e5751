/*
 * Helpers that fake an Ethereum JSON-RPC node in tests. The free functions build JSON-RPC replies
 * and read the method out of a request. ScriptedNode registers one POST handler on a
 * FakeHttpServer path, and that handler looks up a scripted answer by method name. Answers sit
 * under a mutex and can be replaced between calls, so a test may rescript a method halfway
 * through. No request history is kept here: methods() and paramsOf() reread the server's received
 * log, so clearing that log also clears what they report.
 */
#pragma once

#include "Platform/Crypto.h"
#include "Utils/Hex.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeHttpServer.h"

#include <nlohmann/json.hpp>
#include <string>

namespace tarnwell::testing {

// A JSON-RPC answer carrying `result`, with the id of the request it answers.
inline FakeHttpServer::Reply rpcResult(const FakeHttpServer::Request& request, nlohmann::json result)
{
    // Parsing without exceptions turns a malformed body into a discarded value, which is not an
    // object, so the reply falls back to id 1 instead of throwing.
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    nlohmann::json reply{{"jsonrpc", "2.0"}, {"result", std::move(result)}};
    reply["id"] = body.is_object() && body.contains("id") ? body["id"] : nlohmann::json(1);
    return {.status = 200, .body = reply.dump()};
}

// The error reply always carries id 1, whatever id the request had.
inline FakeHttpServer::Reply rpcError(int code, const std::string& message)
{
    nlohmann::json reply{{"jsonrpc", "2.0"}, {"id", 1}, {"error", {{"code", code}, {"message", message}}}};
    return {.status = 200, .body = reply.dump()};
}

inline nlohmann::json requestJson(const FakeHttpServer::Request& request)
{
    // A malformed body comes back as a discarded value rather than an exception, so callers check
    // is_object before reading any field.
    return nlohmann::json::parse(request.body, nullptr, false);
}

inline std::string methodOf(const FakeHttpServer::Request& request)
{
    const auto body = requestJson(request);
    // A missing method, a non-string method or an unparsable body all give an empty string, which
    // then matches no scripted answer.
    return body.is_object() && body.contains("method") && body["method"].is_string() ? body["method"].get<std::string>()
                                                                                     : std::string();
}

} // namespace tarnwell::testing

#include <functional>
#include <map>
#include <mutex>

namespace tarnwell::testing {

// A JSON-RPC node on a FakeHttpServer path, answering per method. A method without an
// answer gets a JSON-RPC error "method not scripted".
class ScriptedNode {
public:
    using Answer = std::function<FakeHttpServer::Reply(const FakeHttpServer::Request&, const nlohmann::json& params)>;

    // The server keeps a handler that refers to this node, so the node must outlive any request
    // the server can still serve on this path.
    ScriptedNode(FakeHttpServer& server, const std::string& path = "/rpc") : server_(server), path_(path)
    {
        server_.on("POST", path_, [this](const FakeHttpServer::Request& request) {
            const auto body = requestJson(request);
            const std::string method = methodOf(request);
            // The answer is copied out under the lock and called after the lock is released, so a
            // slow or blocking answer does not hold up on() calls from the test.
            Answer answer;
            {
                std::lock_guard lock(mutex_);
                const auto it = answers_.find(method);
                if (it != answers_.end()) answer = it->second;
            }
            // -32601 is the JSON-RPC code for an unknown method; when the method name is empty the
            // message ends right after the colon.
            if (!answer) return rpcError(-32601, "method not scripted: " + method);
            // A request without params passes an empty array, and a body that is not an object
            // passes null.
            return answer(request, body.is_object() ? body.value("params", nlohmann::json::array()) : nlohmann::json());
        });
    }

    std::string url() const { return server_.baseUrl() + path_; }
    void on(const std::string& method, Answer answer)
    {
        std::lock_guard lock(mutex_);
        // A later script for the same method replaces the earlier one.
        answers_[method] = std::move(answer);
    }
    void result(const std::string& method, nlohmann::json value)
    {
        // The value is captured by copy, and each reply echoes the id of the request it answers.
        on(method, [value](const FakeHttpServer::Request& r, const nlohmann::json&) { return rpcResult(r, value); });
    }
    void error(const std::string& method, int code, const std::string& message)
    {
        on(method,
           [code, message](const FakeHttpServer::Request&, const nlohmann::json&) { return rpcError(code, message); });
    }
    // Takes every broadcast as a node does, answering the transaction's own hash.
    void takeBroadcasts()
    {
        on("eth_sendRawTransaction", [](const FakeHttpServer::Request& r, const nlohmann::json& params) {
            // The first param is the signed raw transaction as hex; text that does not decode as
            // hex gets a -32000 error instead of a hash.
            const auto raw = Hex::data(params.at(0).get<std::string>());
            // The hash is keccak256 of the raw bytes, so it matches the hash the sender computes
            // for its own transaction.
            return raw ? rpcResult(r, Hex::string(crypto::keccak256(*raw))) : rpcError(-32000, "rlp: bad input");
        });
    }
    // The methods called so far, in order.
    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        // Requests to other paths on the same server, such as a second ScriptedNode, are left out,
        // while calls that had no scripted answer are still listed.
        for (const auto& r : server_.received())
            if (r.path == path_) out.push_back(methodOf(r));
        return out;
    }
    std::vector<nlohmann::json> paramsOf(const std::string& method) const
    {
        std::vector<nlohmann::json> out;
        for (const auto& r : server_.received())
            if (r.path == path_ && methodOf(r) == method) out.push_back(requestJson(r)["params"]);
        return out;
    }

private:
    FakeHttpServer& server_;
    std::string path_;
    // Guards answers_ between the test's on() calls and the handler the server runs.
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
};

} // namespace tarnwell::testing
