#pragma once

#include "fakes/FakeHttpServer.h"
#include "fakes/TestCertificates.h"

#include <string>

namespace tarnwell::testing {

// An HTTPS server on 127.0.0.1 whose certificate comes from an authority made for this run and
// handed to no client: every handshake with it fails, so no request ever reaches it.
class UntrustedHttpsServer {
public:
    UntrustedHttpsServer()
        : certificates_(makeTestCertificates()),
          server_({.certificatePem = certificates_.serverCertificatePem, .privateKeyPem = certificates_.serverKeyPem})
    {
    }

    std::string baseUrl() const { return server_.baseUrl(); }
    std::size_t receivedCount() const { return server_.receivedCount(); }
    // An answer that sends a request on to this server, its method and body kept: what a
    // service submits goes there, while its reads stay with the server that answers this.
    FakeHttpServer::Reply redirect() const
    {
        return FakeHttpServer::Reply{.status = 307, .headers = {{"Location", baseUrl() + "/"}}};
    }

    static constexpr const char* handshakeFailure =
        "An SSL error has occurred and a secure connection to the server cannot be made.";

private:
    TestCertificates certificates_;
    FakeHttpServer server_;
};

} // namespace tarnwell::testing
