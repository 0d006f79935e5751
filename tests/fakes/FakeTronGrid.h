#pragma once

#include "fakes/FakeMount.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

namespace tarnwell::testing {

// A TronGrid API of one Tron network on 127.0.0.1: handlers for the node's "/wallet/<call>"
// POSTs and the account reads under "/v1/accounts/", on a server of its own or under one
// path of a server it shares with other fakes. Handlers run on the server's threads: a test
// holds an answer there on a Gate.
class FakeTronGrid : public FakeMount {
public:
    using Reply = FakeHttpServer::Reply;
    using Handler = FakeHttpServer::Handler;

    FakeTronGrid() = default;
    // Serves under `base` of `server` ("/tron/nile"); url() is the API base a Tron service is given.
    FakeTronGrid(FakeHttpServer& server, std::string base) : FakeMount(server, std::move(base)) { }

    // The path of a node call ("getaccount") and of an account's read.
    std::string path(const std::string& call) const { return base() + "/wallet/" + call; }
    std::string accountPath(const std::string& address) const { return base() + "/v1/accounts/" + address; }

    // A handler for a node call.
    void on(const std::string& call, Handler handler) { server().on("POST", path(call), std::move(handler)); }
    // A handler for the account read of `address`.
    void onAccount(const std::string& address, Handler handler)
    {
        server().on("GET", accountPath(address), std::move(handler));
    }
    // A handler for the account read of every address without one of its own.
    void onAccounts(Handler handler) { server().on("GET", accountPath("*"), std::move(handler)); }
    // The Nile block as the current one, every time.
    void serveNileBlock();
    // Every broadcast accepted under the transaction's own id, as the node echoes it, after
    // `beforeBroadcast` (where a test holds it).
    void acceptBroadcasts(std::function<void()> beforeBroadcast = {});

    static Reply json(const nlohmann::json& body, int status = 200) { return FakeHttpServer::json(body, status); }
    // The simulation of a TRC-20 transfer that succeeds without naming its energy.
    static nlohmann::json simulated();
};

} // namespace tarnwell::testing
