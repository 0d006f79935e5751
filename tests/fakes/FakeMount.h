#pragma once

#include "fakes/FakeHttpServer.h"

#include <memory>
#include <string>

namespace tarnwell::testing {

// Where a chain's fake answers: on a server of its own, or under one path of a server it
// shares with other chains' fakes. The fake may go before a shared server: what it answers
// is kept by the server's handlers.
class FakeMount {
public:
    // A server of its own, answering under `base`.
    explicit FakeMount(std::string base = "")
        : own_(std::make_unique<FakeHttpServer>()), server_(own_.get()), base_(std::move(base))
    {
    }
    FakeMount(FakeHttpServer& server, std::string base) : server_(&server), base_(std::move(base)) { }
    FakeMount(const FakeMount&) = delete;
    FakeMount& operator=(const FakeMount&) = delete;

    FakeHttpServer& server() const { return *server_; }
    // The path the fake answers under ("" on a server of its own, unless it was given one).
    const std::string& base() const { return base_; }
    // The URL a client is given.
    std::string url() const { return server_->baseUrl() + base_; }

private:
    std::unique_ptr<FakeHttpServer> own_;
    FakeHttpServer* server_;
    std::string base_;
};

} // namespace tarnwell::testing
