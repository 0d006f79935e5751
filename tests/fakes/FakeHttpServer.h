#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarnwell::testing {

// A real HTTP server on 127.0.0.1 (random port) with scripted answers and a log of
// what it received. Thread-safe; answers requests concurrently; keeps connections alive and
// counts them. HTTPS with a given certificate on request.
class FakeHttpServer {
public:
    struct Options {
        // PEM certificate (chain) and private key: serve HTTPS instead of HTTP.
        std::string certificatePem{};
        std::string privateKeyPem{};
        // Waited out before a new connection is served: the handshake round trips of a far server.
        std::chrono::milliseconds connectionDelay{0};
        // Answer compressed when the client accepts it. Off by default so that what a benchmark
        // measures is the client, not the fake's compressor.
        bool compress = false;
        // An idle kept-alive connection is closed after this long.
        std::chrono::milliseconds keepAlive{5000};
    };

    struct Request {
        std::string method;
        std::string path;                                // without the query
        std::string query;                               // raw query text after "?", or empty
        std::map<std::string, std::string> params;       // decoded query parameters
        std::multimap<std::string, std::string> headers; // names lower case; httplib drops empty values
        std::string body;
        std::chrono::steady_clock::time_point receivedAt;
        std::string header(const std::string& lowerName) const;
    };

    struct Reply {
        int status = 200;
        std::string body{};
        std::string contentType = "application/json";
        std::chrono::milliseconds delay{0};
        // Sends the status line and headers, then drops the connection before the body.
        bool closeConnection = false;
        // Reads the request, then closes the connection without a byte of answer.
        bool dropWithoutAnswer = false;
        // Answers in full (keep-alive, as always), then closes the connection without notice.
        bool closeAfterAnswer = false;
        std::vector<std::pair<std::string, std::string>> headers{};
    };

    using Handler = std::function<Reply(const Request&)>;
    // A reply with this JSON body.
    static Reply json(const nlohmann::json& body, int status = 200);

    FakeHttpServer();
    explicit FakeHttpServer(Options options);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // "http://127.0.0.1:PORT" ("https://" when serving HTTPS; no trailing slash).
    std::string baseUrl() const;
    int port() const;

    // A handler for one method and exact path; "/a/*" matches every path under "/a/" that has
    // no handler nearer to it, and "*" every path.
    void on(const std::string& method, const std::string& path, Handler handler);
    // Answers queued for one method and path, used once each, in order, before any handler.
    void enqueue(const std::string& method, const std::string& path, Reply reply);
    // Unmatched requests get 404 with an empty body.

    std::vector<Request> received() const;
    std::size_t receivedCount() const;
    void clearLog();
    // Most requests in flight at once so far.
    int maxConcurrent() const;
    // Connections accepted so far, and of those the ones the server has closed.
    std::size_t connectionCount() const;
    std::size_t closedConnectionCount() const;
    // Waits until at least `count` connections have been closed by the server; false on time-out.
    bool waitForClosedConnections(std::size_t count,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarnwell::testing
