#include "fakes/FakeTronGrid.h"

#include "fakes/TestnetAnswers.h"

namespace tarnwell::testing {

FakeTronGrid::FakeTronGrid() : own_(std::make_unique<FakeHttpServer>()), server_(own_.get()) { }

FakeTronGrid::FakeTronGrid(FakeHttpServer& server, std::string base) : server_(&server), base_(std::move(base)) { }

void FakeTronGrid::serveNileBlock()
{
    on("getnowblock", [](const FakeHttpServer::Request&) { return json(tronNileBlock()); });
}

void FakeTronGrid::acceptBroadcasts(std::function<void()> beforeBroadcast)
{
    on("broadcasttransaction", [beforeBroadcast](const FakeHttpServer::Request& request) {
        if (beforeBroadcast) beforeBroadcast();
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        return json({{"result", true}, {"txid", body.is_object() ? body.value("txID", "") : ""}});
    });
}

} // namespace tarnwell::testing
