#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tarnwell {

struct HttpRequest {
    std::string method = "GET";
    std::string url{};
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    std::chrono::milliseconds timeout{15000}; // whole request, connect included; 0 = no limit
};

struct HttpResponse {
    int status = 0;
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{}; // names in lower case
    // First header of that (case-insensitive) name, or empty.
    std::string header(std::string_view name) const;
};

// The request never got an HTTP answer (refused, reset, timed out, bad URL, a failed TLS
// handshake). what() is a short readable description, e.g. "The request timed out."
class HttpTransportError : public std::runtime_error {
public:
    // secureConnectionFailed: the TLS handshake or the certificate check failed, so no byte of
    // the request was sent.
    enum class Reason { timedOut, cannotConnect, connectionLost, badURL, secureConnectionFailed, other };
    HttpTransportError(Reason reason, const std::string& message) : std::runtime_error(message), reason_(reason) { }
    Reason reason() const noexcept { return reason_; }

private:
    Reason reason_;
};

// The caller's stop token was triggered; not a network failure.
class HttpCancelled : public std::runtime_error {
public:
    HttpCancelled() : std::runtime_error("The request was cancelled.") { }
};

// Any status code is a normal answer; only transport failures throw.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) = 0;
};

// libcurl. Every request gets its own easy handle, but all of one client's transfers run in one
// multi handle on a worker thread of the client's, so they share its kept-alive connections,
// TLS sessions, name look-ups and the loaded CA store, and stay concurrent. A request with a
// body (a broadcast, say) is never sent again by the connection layer once any of it may have
// reached the server; a read whose reused connection turns out closed goes out once more on a
// new one. Only http and https. At most 5 redirects are followed (307/308 keep the method and
// body; 301/302 turn a POST, 303 anything but HEAD, into a GET), only to https or, from a
// loopback address, to http on a loopback address. Proxies from the environment are honoured
// except for loopback addresses. A body larger than `maxBodySize` is a transport error
// ("The response is too large."). libcurl itself is loaded with the first request (see
// Platform/HttpModule.h); where it cannot be, every request fails with a transport error that
// says so, and nothing is sent.
class CurlHttpClient : public HttpClient {
public:
    static constexpr std::size_t kDefaultMaxBodySize = 64 * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;
    explicit CurlHttpClient(std::size_t maxBodySize = kDefaultMaxBodySize);
    // Tests and benchmarks only: trusts the certificates in the PEM file `caFile` instead of
    // the system's. Nothing a user configures reaches it.
    CurlHttpClient(std::size_t maxBodySize, std::string caFile);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override;

private:
    HttpClient& transport();

    std::size_t maxBodySize_;
    std::string caFile_;
    std::once_flag loaded_;
    std::unique_ptr<HttpClient> transport_;
};

// The process-wide production client.
std::shared_ptr<HttpClient> defaultHttpClient();

} // namespace tarnwell
