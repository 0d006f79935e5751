#pragma once

#include "fakes/FakeMount.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarnwell::testing {

// A Solana JSON-RPC node on a FakeHttpServer: POSTs are answered by the responder registered
// for their path and the call's "method"; each path acts as its own endpoint. It has a server
// of its own, answering every path, or answers the paths under one folder of a server it
// shares with other chains' fakes. Unregistered methods get a JSON-RPC "Method not found" error.
class FakeSolanaRpc : public FakeMount {
public:
    struct Call {
        std::string path;
        std::string method;
        nlohmann::json params;
        std::string body; // the request body exactly as received
        std::string contentType;
    };
    // Builds the reply from the call's params; `id` is the request's id, to echo.
    using Responder = std::function<FakeHttpServer::Reply(const nlohmann::json& params, const nlohmann::json& id)>;

    FakeSolanaRpc();
    // Answers POSTs to the paths under `folder` ("/sol" serves "/sol/main", "/sol/dev", ...) of
    // `server`, which it may outlive or not: the server keeps the answers as long as it runs.
    FakeSolanaRpc(FakeHttpServer& server, const std::string& folder);

    // The endpoint at `path` of the server.
    std::string url(const std::string& path) const { return server().baseUrl() + path; }

    void on(const std::string& path, const std::string& method, Responder responder);
    // A successful reply carrying `result`.
    void result(const std::string& path, const std::string& method, nlohmann::json result);
    // A JSON-RPC error reply (HTTP 200).
    void error(const std::string& path, const std::string& method, int code, const std::string& message);
    // A fixed HTTP reply, whatever the request.
    void reply(const std::string& path, const std::string& method, FakeHttpServer::Reply reply);
    // Takes every sendTransaction at `path`, answering with the transaction's own signature.
    void acceptSends(const std::string& path);
    // The first signature of the transaction a sendTransaction call carries, in Base58; "" when
    // the call carries none.
    static std::string signatureIn(const nlohmann::json& params);

    // The calls this node received (on a shared server, those under its folder).
    std::vector<Call> calls() const;
    std::vector<std::string> methods() const; // "path method" of every call, in order
    void clear() { server().clearLog(); }

    // The HTTP reply of a successful call with this id.
    static FakeHttpServer::Reply resultReply(const nlohmann::json& id, nlohmann::json result);
    // {"context":{"slot":1},"value":value}
    static nlohmann::json withContext(nlohmann::json value);
    // getAccountInfo's value for an account with these contents.
    static nlohmann::json accountValue(const std::string& ownerBase58, const std::vector<std::uint8_t>& data,
                                       std::uint64_t lamports = 2039280);
    // The 165 bytes of an initialised SPL token account.
    static std::vector<std::uint8_t> tokenAccountData(const std::vector<std::uint8_t>& mint,
                                                      const std::vector<std::uint8_t>& owner, std::uint64_t amount);

private:
    struct Responders {
        std::mutex mutex;
        std::map<std::pair<std::string, std::string>, Responder> byPathAndMethod;
    };
    void serve(const std::string& path);

    std::shared_ptr<Responders> responders_ = std::make_shared<Responders>();
};

} // namespace tarnwell::testing
