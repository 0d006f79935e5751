#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarnwell::testing {

// A real HTTP server on 127.0.0.1 (random port) with scripted answers and a log of
// what it received. Thread-safe; answers requests concurrently.
class FakeHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;  // without the query
        std::string query; // raw query text after "?", or empty
        std::map<std::string, std::string> params; // decoded query parameters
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
        std::vector<std::pair<std::string, std::string>> headers{};
    };

    using Handler = std::function<Reply(const Request&)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // "http://127.0.0.1:PORT" (no trailing slash).
    std::string baseUrl() const;
    int port() const;

    // A handler for one method and exact path ("*" as path matches every path).
    void on(const std::string& method, const std::string& path, Handler handler);
    // Answers queued for one method and path, used once each, in order, before any handler.
    void enqueue(const std::string& method, const std::string& path, Reply reply);
    // Unmatched requests get 404 with an empty body.

    std::vector<Request> received() const;
    std::size_t receivedCount() const;
    void clearLog();
    // Most requests in flight at once so far.
    int maxConcurrent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarnwell::testing
