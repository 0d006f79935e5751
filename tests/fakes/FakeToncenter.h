#pragma once

#include "fakes/FakeMount.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace tarnwell::testing {

// A toncenter service of one TON network on 127.0.0.1: handlers by API method
// ("getWalletInformation", "sendBoc", ...), on a server of its own or under one path of a
// server it shares with other fakes. Handlers run on the server's threads: a test holds an
// answer there on a Gate.
class FakeToncenter : public FakeMount {
public:
    using Reply = FakeHttpServer::Reply;
    using Handler = FakeHttpServer::Handler;

    FakeToncenter() = default;
    // Serves under `base` of `server` ("/ton/test"); url() is the endpoint a TON service is given.
    FakeToncenter(FakeHttpServer& server, std::string base) : FakeMount(server, std::move(base)) { }

    // The path of an API v2 method, and of API v3's jetton wallets.
    std::string path(const std::string& method) const { return base() + "/api/v2/" + method; }
    std::string jettonWalletsPath() const { return base() + "/api/v3/jetton/wallets"; }

    // A handler for a v2 method called with `httpMethod` ("GET", "POST").
    void on(const std::string& httpMethod, const std::string& method, Handler handler)
    {
        server().on(httpMethod, path(method), std::move(handler));
    }
    // An answer used once, before the handler.
    void enqueue(const std::string& httpMethod, const std::string& method, Reply reply)
    {
        server().enqueue(httpMethod, path(method), std::move(reply));
    }
    // getWalletInformation answered with walletInfo(...), every time.
    void serveWallet(const std::string& balance, const std::string& state, std::optional<int> seqno = std::nullopt);

    static Reply json(const nlohmann::json& body, int status = 200) { return FakeHttpServer::json(body, status); }
    static Reply text(const std::string& body, int status = 200) { return {status, body, "text/html"}; }
    // getWalletInformation's answer; a seqno makes it a wallet.
    static nlohmann::json walletInfo(const std::string& balance, const std::string& state,
                                     std::optional<int> seqno = std::nullopt);
    // API v3's jetton wallets of `owner`, one wallet of this balance.
    static nlohmann::json jettonWallets(const std::string& balance, const std::string& address,
                                        const std::string& owner);
    // One entry of getTransactions' list: the incoming message named by `inHash`, from `source`
    // ("" for an inbound external message, whose body is `body`, Base64 of its bag of cells),
    // and `outMessages` messages sent out.
    static nlohmann::json transaction(const std::string& inHash, const std::string& source, const std::string& body,
                                      std::size_t outMessages);
    // sendBoc's answer of an accepted message.
    static nlohmann::json accepted(nlohmann::json result);
};

} // namespace tarnwell::testing
