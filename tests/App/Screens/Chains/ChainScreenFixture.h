#pragma once

#include "App/Screens/Chains/ChainScreenController.h"
#include "App/Support/Await.h"
#include "App/Support/ScreenFixture.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/FakeRippled.h"
#include "fakes/FakeToncenter.h"
#include "fakes/FakeTronGrid.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>
#include <nlohmann/json_fwd.hpp>

#include <string>

namespace tarnwell::testing {

// A chain screen's tests: the screen harness with a sealed vault, its services on one local
// server (each chain under its own path, the price API under "/price"), and a name a test looks
// up that is not there counted as a failure.
class ChainScreenTest : public ScreenTest {
protected:
    ChainScreenTest()
    {
        base = server.baseUrl();
        keyManager->saveWallet(testPhrase, screenPassword);
    }
    // The window and the state end before the server and its fakes.
    ~ChainScreenTest() override { close(); }

    static FakeHttpServer::Reply json(const nlohmann::json& body, int status = 200)
    {
        return FakeHttpServer::json(body, status);
    }

    // The chain's screen in a window taller than any of its modes.
    bool load(const QString& typeName) { return loadScreen(typeName, QSize(470, 900)); }
    // The screen's controller, as the frame holds it.
    ChainScreenController* controller() const
    {
        QObject* frame = find<QObject>("chainScreenFrame");
        return frame ? frame->property("controller").value<ChainScreenController*>() : nullptr;
    }
    ChainScreenController::Mode mode() const
    {
        ChainScreenController* screenController = controller();
        EXPECT_TRUE(screenController);
        return screenController ? screenController->mode() : ChainScreenController::Overview;
    }

    void missing(const QString& name) const override { ADD_FAILURE() << "no item " << name.toStdString(); }

    FakeHttpServer server;
    // Each chain's test network under its own path of `server`.
    FakeToncenter toncenter{server, "/ton/test"};
    FakeTronGrid tronGrid{server, "/tron/nile"};
    FakeRippled rippled{server, "/xrpl/test"};
    // The price API under "/price" of `server`: it answers nothing until a test says what.
    struct PriceApi {
        FakeHttpServer& server;
        void on(const std::string& method, const std::string& path, FakeHttpServer::Handler handler) const
        {
            server.on(method, "/price" + path, std::move(handler));
        }
    } prices{server};
};

} // namespace tarnwell::testing
