#include "Platform/Http.h"

#include "fakes/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace tarnwell {
namespace {

using testing::FakeHttpServer;
using namespace std::chrono_literals;

// A port on 127.0.0.1 that nobody listens on: bound, then closed.
int unusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

HttpTransportError::Reason transportFailure(const HttpRequest& request)
{
    CurlHttpClient client;
    try {
        client.send(request);
    } catch (const HttpTransportError& error) {
        EXPECT_FALSE(std::string(error.what()).empty());
        return error.reason();
    }
    ADD_FAILURE() << "no transport error for " << request.url;
    return HttpTransportError::Reason::other;
}

TEST(HttpTest, MethodHeadersAndBodyArriveAndTheAnswerComesBack)
{
    FakeHttpServer server;
    server.enqueue("POST", "/rpc",
                   {.status = 200, .body = R"({"result":"0x1"})", .headers = {{"X-Request-Id", "abc"}}});
    CurlHttpClient client;
    HttpRequest request;
    request.method = "POST";
    request.url = server.baseUrl() + "/rpc?x=1&name=a%20b";
    request.headers = {{"Content-Type", "application/json"}, {"X-Api-Key", "k1"}};
    request.body = R"({"jsonrpc":"2.0","method":"eth_chainId"})";

    const HttpResponse response = client.send(request);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"result":"0x1"})");
    EXPECT_EQ(response.header("x-request-id"), "abc");
    EXPECT_EQ(response.header("X-REQUEST-ID"), "abc");
    EXPECT_EQ(response.header("content-type"), "application/json");
    EXPECT_EQ(response.header("missing"), "");
    for (const auto& [name, value] : response.headers) {
        std::string lower = name;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(name, lower);
    }

    const auto log = server.received();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/rpc");
    EXPECT_EQ(log[0].query, "x=1&name=a%20b");
    EXPECT_EQ(log[0].params.at("name"), "a b");
    EXPECT_EQ(log[0].header("content-type"), "application/json");
    EXPECT_EQ(log[0].header("x-api-key"), "k1");
    EXPECT_LE(log[0].receivedAt, std::chrono::steady_clock::now());
    EXPECT_EQ(log[0].body, request.body);
}

TEST(HttpTest, EveryMethodIsSentAsItself)
{
    FakeHttpServer server;
    server.on("*", "*", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{}; });
    for (const std::string method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        server.on(method, "/m", [](const FakeHttpServer::Request& r) {
            return FakeHttpServer::Reply{.status = 200, .body = r.method + ":" + r.body};
        });
        CurlHttpClient client;
        HttpRequest request{.method = method, .url = server.baseUrl() + "/m"};
        if (method != "GET") request.body = "b";
        const auto response = client.send(request);
        EXPECT_EQ(response.body, method + ":" + request.body) << method;
    }
}

TEST(HttpTest, ErrorStatusIsANormalAnswer)
{
    FakeHttpServer server;
    server.enqueue("GET", "/limited", {.status = 429, .body = "slow down"});
    server.enqueue("GET", "/broken", {.status = 500, .body = "oops"});
    CurlHttpClient client;
    const auto limited = client.send({.url = server.baseUrl() + "/limited"});
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body, "slow down");
    EXPECT_EQ(client.send({.url = server.baseUrl() + "/broken"}).status, 500);
    EXPECT_EQ(client.send({.url = server.baseUrl() + "/nowhere"}).status, 404);
}

TEST(HttpTest, QueuedRepliesAreUsedOnceInOrderBeforeTheHandler)
{
    FakeHttpServer server;
    server.on("GET", "/q", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{.body = "handler"}; });
    server.enqueue("GET", "/q", {.body = "first"});
    server.enqueue("GET", "/q", {.body = "second"});
    CurlHttpClient client;
    const std::string url = server.baseUrl() + "/q";
    EXPECT_EQ(client.send({.url = url}).body, "first");
    EXPECT_EQ(client.send({.url = url}).body, "second");
    EXPECT_EQ(client.send({.url = url}).body, "handler");
    EXPECT_EQ(server.receivedCount(), 3u);
    server.clearLog();
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST(HttpTest, ShortTimeoutGivesTimedOut)
{
    FakeHttpServer server;
    server.enqueue("GET", "/slow", {.body = "late", .delay = 5s});
    EXPECT_EQ(transportFailure({.url = server.baseUrl() + "/slow", .timeout = 200ms}),
              HttpTransportError::Reason::timedOut);
}

TEST(HttpTest, ConnectionClosedBeforeTheBodyIsConnectionLost)
{
    FakeHttpServer server;
    server.enqueue("GET", "/drop", {.body = "never sent", .closeConnection = true});
    EXPECT_EQ(transportFailure({.url = server.baseUrl() + "/drop"}), HttpTransportError::Reason::connectionLost);
}

TEST(HttpTest, TransportFailuresHaveReadableReasons)
{
    struct Case {
        std::string url;
        HttpTransportError::Reason reason;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(unusedPort()) + "/", HttpTransportError::Reason::cannotConnect,
         "Could not connect to the server."},
        {"not a url", HttpTransportError::Reason::badURL, "The URL is not valid."},
        {"", HttpTransportError::Reason::badURL, "The URL is not valid."},
        {"file:///etc/passwd", HttpTransportError::Reason::badURL, "The URL is not valid."},
        {"http://[::1", HttpTransportError::Reason::badURL, "The URL is not valid."},
    };
    CurlHttpClient client;
    for (const auto& c : cases) {
        try {
            client.send({.url = c.url, .timeout = 2s});
            ADD_FAILURE() << c.url;
        } catch (const HttpTransportError& error) {
            EXPECT_EQ(error.reason(), c.reason) << c.url;
            EXPECT_STREQ(error.what(), c.message.c_str()) << c.url;
        }
    }
}

TEST(HttpTest, OversizedBodyIsRefused)
{
    FakeHttpServer server;
    server.enqueue("GET", "/big", {.body = std::string(4096, 'x')});
    server.enqueue("GET", "/fits", {.body = std::string(1024, 'y')});
    CurlHttpClient client(1024);
    try {
        client.send({.url = server.baseUrl() + "/big"});
        ADD_FAILURE() << "oversized body accepted";
    } catch (const HttpTransportError& error) {
        EXPECT_STREQ(error.what(), "The response is too large.");
    }
    EXPECT_EQ(client.send({.url = server.baseUrl() + "/fits"}).body.size(), 1024u);
}

TEST(HttpTest, HeaderInjectionIsRefusedAndTheSecretStaysOutOfTheMessage)
{
    FakeHttpServer server;
    CurlHttpClient client;
    HttpRequest request{.url = server.baseUrl() + "/", .headers = {{"X-Api-Key", "secret-key\r\nX-Evil: 1"}}};
    try {
        client.send(request);
        ADD_FAILURE() << "header with a line break was sent";
    } catch (const HttpTransportError& error) {
        EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
    }
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST(HttpTest, CancellationFromAnotherThreadStopsQuickly)
{
    FakeHttpServer server;
    server.enqueue("GET", "/hang", {.body = "late", .delay = 20s});
    CurlHttpClient client;
    std::stop_source source;
    auto pending = std::async(std::launch::async, [&] {
        try {
            client.send({.url = server.baseUrl() + "/hang", .timeout = 30s}, source.get_token());
            return std::string("answered");
        } catch (const HttpCancelled&) {
            return std::string("cancelled");
        } catch (const HttpTransportError&) {
            return std::string("transport error");
        }
    });
    while (server.receivedCount() == 0) std::this_thread::sleep_for(1ms);
    source.request_stop();
    // Generous bound: only checks that the 20 s answer is not awaited.
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(pending.get(), "cancelled");
}

TEST(HttpTest, AlreadyCancelledSendsNothing)
{
    FakeHttpServer server;
    std::stop_source source;
    source.request_stop();
    CurlHttpClient client;
    EXPECT_THROW(client.send({.url = server.baseUrl() + "/"}, source.get_token()), HttpCancelled);
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST(HttpTest, ServerAnswersEightRequestsAtOnce)
{
    // Each answer waits until all eight are in flight, so the pool must hold eight.
    std::mutex mutex;
    std::condition_variable allArrived;
    int arrived = 0;
    FakeHttpServer server;
    server.on("GET", "*", [&](const FakeHttpServer::Request& r) {
        std::unique_lock lock(mutex);
        ++arrived;
        allArrived.notify_all();
        allArrived.wait_for(lock, 20s, [&] { return arrived >= 8; });
        return FakeHttpServer::Reply{.body = r.path};
    });
    auto client = defaultHttpClient();
    std::vector<std::future<HttpResponse>> pending;
    for (int i = 0; i < 8; ++i)
        pending.push_back(std::async(std::launch::async, [&, i] {
            return client->send({.url = server.baseUrl() + "/p" + std::to_string(i), .timeout = 30s});
        }));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pending[std::size_t(i)].get().body, "/p" + std::to_string(i));
    EXPECT_EQ(server.maxConcurrent(), 8);
    EXPECT_EQ(server.receivedCount(), 8u);
}

} // namespace
} // namespace tarnwell
