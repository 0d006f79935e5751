/*
 * Gives each Tron test a TronService wired to a recording HTTP client, in-memory preferences, a
 * fake clock and a fake server whose mainnet and Nile endpoints are "/main" and "/nile" under the
 * server's base URL. A fake TronGrid is mounted only under "/nile". The free helpers build canned
 * replies for that server. The members are constructed in declaration order, so the server and its
 * fake grid exist before the service is built from `server.baseUrl()`.
 */
#pragma once

#include "Models/WalletError.h"
#include "Services/TronService.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/FakeTronGrid.h"
#include "fakes/RecordingHttpClient.h"
#include "support/TestPhrase.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>

namespace tarnwell::testing {

inline constexpr const char* testAddress = "TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH";
inline constexpr const char* otherAddress = "TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC";
// Plain prose, so a body made from it cannot parse as JSON.
inline constexpr const char* notJson = "The data couldn't be read because it isn't in the correct format.";

using Reply = FakeHttpServer::Reply;

// Serializes the body with `dump()`; the status defaults to 200, so an error reply needs an
// explicit status.
inline Reply jsonReply(const nlohmann::json& body, int status = 200) { return Reply{status, body.dump()}; }
// Marks the body `text/plain`, unlike `jsonReply`, which leaves the content type to `Reply`'s
// default.
inline Reply textReply(std::string body, int status = 200) { return Reply{status, std::move(body), "text/plain"}; }

// A TronService on a fake server: mainnet under "/main", Nile under "/nile".
class TronServiceTest : public ::testing::Test {
protected:
    TronServiceTest()
        : http(std::make_shared<RecordingHttpClient>()),
          preferences(std::make_shared<MemoryPreferences>()),
          clock(std::make_shared<FakeClock>()),
          service(http, preferences, clock,
                  TronService::Endpoints{server.baseUrl() + "/main", server.baseUrl() + "/nile"})
    {
    }

    // Uses the shared test phrase, from which the tests expect `publicAddress()` to be
    // `testAddress`.
    void configured() { service.configure(testPhrase); }

    // Tron's cases compare the text an error carries.
    template <class F>
    static void expectWalletError(F&& call, WalletError::Kind kind, const std::string& text = {})
    {
        // Passes `ErrorPart::text`, so the match is made on the error's carried text rather than
        // on the kind alone.
        testing::expectWalletError(std::forward<F>(call), kind, text, ErrorPart::text);
    }

    // Converts each recorded sleep with `duration_cast`, which truncates, so 1500 microseconds
    // reads as 1 ms.
    std::vector<std::chrono::milliseconds> sleepsMs() const
    {
        std::vector<std::chrono::milliseconds> out;
        for (auto d : clock->sleeps()) out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
        return out;
    }

    // This must stay declared before `service`, because the constructor's initializer list calls
    // `server.baseUrl()` and members are initialized in declaration order.
    FakeHttpServer server;
    FakeTronGrid nile{server, "/nile"};
    std::shared_ptr<RecordingHttpClient> http;
    std::shared_ptr<MemoryPreferences> preferences;
    std::shared_ptr<FakeClock> clock;
    TronService service;
};

} // namespace tarnwell::testing
