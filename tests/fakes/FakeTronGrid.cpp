/*
 * Registers canned TronGrid node calls on the mount: the current block from the testnet answers,
 * and broadcasts echoed back as accepted.
 */
#include "fakes/FakeTronGrid.h"

#include "fakes/TestnetAnswers.h"

#include <nlohmann/json.hpp>

namespace tarnwell::testing {

void FakeTronGrid::serveNileBlock()
{
    on("getnowblock", [](const FakeHttpServer::Request&) { return json(tronNileBlock()); });
}

void FakeTronGrid::acceptBroadcasts(std::function<void()> beforeBroadcast)
{
    on("broadcasttransaction", [beforeBroadcast](const FakeHttpServer::Request& request) {
        // Runs on a server thread before the answer is built, so a test can hold the broadcast
        // there.
        if (beforeBroadcast) beforeBroadcast();
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        // txid echoes the body's txID, or "" when it is missing or the body is not an object.
        return json({{"result", true}, {"txid", body.is_object() ? body.value("txID", "") : ""}});
    });
}

nlohmann::json FakeTronGrid::simulated() { return {{"result", {{"result", true}}}}; }

} // namespace tarnwell::testing
