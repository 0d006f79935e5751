/*
 * Drives `CurlHttpClient` end to end against local servers. `FakeHttpServer` answers by method and
 * path from queued replies or handlers, and logs requests, connections and peak concurrency.
 * `RawHttpServer` sends one fixed byte string, so malformed answers can be tried. The tests cover
 * what is sent and received, error statuses as normal answers, `HttpTransportError` reasons and
 * messages, size limits, and cancellation through `std::stop_token`. They also cover connection
 * reuse and one resend of a read on a dropped connection, TLS with a test authority, and redirect
 * rules.
 */
#include "Platform/Http.h"

#include "Utils/Hex.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/RawHttpServer.h"
#include "fakes/TempFolder.h"
#include "fakes/TestCertificates.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwell {
namespace {

using testing::FakeHttpServer;
using testing::RawHttpServer;
using namespace std::chrono_literals;

// A port on 127.0.0.1 that nobody listens on: bound, then closed.
int unusedPort()
{
    // Port 0 lets the system pick a free port; `getsockname` reads the chosen one back, which
    // `ntohs` converts from network byte order.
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
    // A new client for each call, so no pooled connection affects the result; the error message
    // must not be empty.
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
    // The query, with its percent escape, must reach the server unchanged, while the fake decodes
    // it into `params` for the check below.
    request.url = server.baseUrl() + "/rpc?x=1&name=a%20b";
    request.headers = {{"Content-Type", "application/json"}, {"X-Api-Key", "k1"}};
    request.body = R"({"jsonrpc":"2.0","method":"eth_chainId"})";

    const HttpResponse response = client.send(request);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"result":"0x1"})");
    // `header()` matches names regardless of case and returns an empty string for an absent name.
    EXPECT_EQ(response.header("x-request-id"), "abc");
    EXPECT_EQ(response.header("X-REQUEST-ID"), "abc");
    EXPECT_EQ(response.header("content-type"), "application/json");
    EXPECT_EQ(response.header("missing"), "");
    // Going through the headers directly shows the names are stored in lower case, not only looked
    // up that way.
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
    // A catch-all handler gives any other request a default reply; the per-method handlers
    // registered in the loop must take precedence for the checks to pass.
    server.on("*", "*", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{}; });
    for (const std::string method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        server.on(method, "/m", [](const FakeHttpServer::Request& r) {
            return FakeHttpServer::Reply{.status = 200, .body = r.method + ":" + r.body};
        });
        CurlHttpClient client;
        HttpRequest request{.method = method, .url = server.baseUrl() + "/m"};
        // GET is sent with no body, so its expected echo is "GET:".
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
    // A path with no queued reply or handler gets 404 from the fake, which is still returned as a
    // response, not thrown.
    EXPECT_EQ(client.send({.url = server.baseUrl() + "/nowhere"}).status, 404);
}

TEST(HttpTest, QueuedRepliesAreUsedOnceInOrderBeforeTheHandler)
{
    FakeHttpServer server;
    server.on("GET", "/q", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{.body = "handler"}; });
    // Queued replies are used first in, first out, each once; the handler answers once the queue
    // is empty.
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
    // The 200 ms client timeout ends long before the reply's 5 s delay.
    server.enqueue("GET", "/slow", {.body = "late", .delay = 5s});
    EXPECT_EQ(transportFailure({.url = server.baseUrl() + "/slow", .timeout = 200ms}),
              HttpTransportError::Reason::timedOut);
}

TEST(HttpTest, ConnectionClosedBeforeTheBodyIsConnectionLost)
{
    FakeHttpServer server;
    server.enqueue("GET", "/drop", {.body = "never sent", .closeConnection = true});
    // The fake closes the connection before sending the body, which must be reported as
    // `connectionLost` rather than `timedOut`.
    EXPECT_EQ(transportFailure({.url = server.baseUrl() + "/drop"}), HttpTransportError::Reason::connectionLost);
}

TEST(HttpTest, TransportFailuresHaveReadableReasons)
{
    struct Case {
        std::string url;
        HttpTransportError::Reason reason;
        std::string message;
    };
    // The closed port refuses the connection, giving `cannotConnect`. A file URL counts as
    // `badURL`, just like text that is not a URL, an empty string, or an unclosed IPv6 bracket.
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
            // Each reason has a fixed message, so the URL never appears in it.
            EXPECT_STREQ(error.what(), c.message.c_str()) << c.url;
        }
    }
}

// Answers no HTTP library would send, byte for byte: each failure says what went wrong.
TEST(HttpTest, BrokenAnswersAreToldForWhatTheyAre)
{
    // Each case sends one fixed reply from a new `RawHttpServer`. Oversized status lines and
    // headers, too many header lines, and disagreeing Content-Length values each need their own
    // message.
    const struct {
        const char* name;
        std::string answer;
        std::string message;
    } cases[] = {
        {"garbage", "garbage, not HTTP at all\r\n\r\n", "The server sent a reply that is not valid HTTP."},
        {"absurd status line", "HTTP/1.1 99999999999999999999 OK\r\nContent-Length: 0\r\n\r\n",
         "The server sent a reply that is not valid HTTP."},
        {"unknown version", "HTTP/7.3 200 OK\r\nContent-Length: 0\r\n\r\n",
         "The server sent a reply that is not valid HTTP."},
        {"10 MB header", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(10 * 1024 * 1024, 'a') + "\r\n\r\n",
         "The server sent a header that is too large."},
        {"10 MB status line", "HTTP/1.1 200 " + std::string(10 * 1024 * 1024, 'a') + "\r\nContent-Length: 0\r\n\r\n",
         "The server sent a status line that is too long."},
        {"200,000 header lines",
         [] {
             std::string head = "HTTP/1.1 200 OK\r\n";
             // 200,000 lines of 8 bytes, about 1.6 MB. Each line is short, so it is the number of
             // headers that fails, not the length of one line.
             for (int i = 0; i < 200'000; ++i) head += "X-A: b\r\n";
             return head + "Content-Length: 0\r\n\r\n";
         }(),
         "The server sent too many headers."},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
         "The server sent conflicting lengths for its answer (Content-Length)."},
        {"a list of different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\nhello!",
         "The server sent conflicting lengths for its answer (Content-Length)."},
    };
    CurlHttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server(c.answer);
        try {
            const HttpResponse response = client.send({.url = server.baseUrl() + "/", .timeout = 10s});
            ADD_FAILURE() << "answered with status " << response.status;
        } catch (const HttpTransportError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
            // None of these may be reported as `badURL`, since the URL itself was valid.
            EXPECT_NE(error.reason(), HttpTransportError::Reason::badURL);
        }
    }
}

// One length said twice (or as a list of itself) is still one length.
TEST(HttpTest, ARepeatedEqualContentLengthIsAccepted)
{
    // Equal values, whether given as two headers or as a comma list, count as one length of 5,
    // matching the five body bytes.
    for (const char* head : {"Content-Length: 5\r\nContent-Length: 5\r\n", "Content-Length: 5, 5\r\n"}) {
        SCOPED_TRACE(head);
        RawHttpServer server(std::string("HTTP/1.1 200 OK\r\n") + head + "\r\nhello");
        const HttpResponse response = CurlHttpClient().send({.url = server.baseUrl() + "/", .timeout = 10s});
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, "hello");
    }
}

TEST(HttpTest, AHeaderWhoseNameIsALoneCarriageReturnIsDropped)
{
    // HTTP/1.1 200 OK CRLF, CR ": v" CRLF, Content-Length: 0 CRLF CRLF
    const auto bytes = Hex::data("485454502f312e3120323030204f4b0d0a0d3a20760d0a436f6e74656e742d4c656e677468"
                                 "3a20300d0a0d0a");
    ASSERT_TRUE(bytes);
    RawHttpServer server(std::string(bytes->begin(), bytes->end()));
    const HttpResponse response = CurlHttpClient().send({.url = server.baseUrl() + "/", .timeout = 10s});
    EXPECT_EQ(response.status, 200);
    // The line whose name is only a carriage return must not appear as a header with an empty
    // name, and the rest of the reply must still be read.
    for (const auto& [name, value] : response.headers) EXPECT_FALSE(name.empty()) << "value " << value;
}

TEST(HttpTest, OversizedBodyIsRefused)
{
    FakeHttpServer server;
    server.enqueue("GET", "/big", {.body = std::string(4096, 'x')});
    server.enqueue("GET", "/fits", {.body = std::string(1024, 'y')});
    // A client with a 1024-byte body limit: 4096 bytes is refused, while exactly 1024 is accepted,
    // so the limit includes its own size.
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
    // The header value holds a CR LF followed by a second header line.
    HttpRequest request{.url = server.baseUrl() + "/", .headers = {{"X-Api-Key", "secret-key\r\nX-Evil: 1"}}};
    try {
        client.send(request);
        ADD_FAILURE() << "header with a line break was sent";
    } catch (const HttpTransportError& error) {
        // The error text must not contain the header value, and the server must not have seen the
        // request.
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
            // The 30 s timeout is longer than the 20 s delay, so only the stop request can end the
            // call early.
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
    // A stop requested beforehand throws `HttpCancelled` before anything is sent.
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
        // `notify_all` wakes earlier arrivals to check the count again. The 20 s bound lets the
        // test fail rather than hang if fewer than eight requests ever run together.
        allArrived.notify_all();
        allArrived.wait_for(lock, 20s, [&] { return arrived >= 8; });
        return FakeHttpServer::Reply{.body = r.path};
    });
    // All eight threads share the client returned by `defaultHttpClient`.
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

// Like `transportFailure`, but with the caller's client, so pooled connections carry over between
// calls. It can also hand back the message.
HttpTransportError::Reason failureOf(HttpClient& client, const HttpRequest& request, std::string* message = nullptr)
{
    try {
        const auto response = client.send(request);
        ADD_FAILURE() << "answered " << response.status << " for " << request.method << " " << request.url;
    } catch (const HttpTransportError& error) {
        if (message) *message = error.what();
        return error.reason();
    }
    return HttpTransportError::Reason::other;
}

TEST(HttpTest, SequentialRequestsToOneServerShareOneConnection)
{
    FakeHttpServer server;
    server.on("GET", "*",
              [](const FakeHttpServer::Request& r) { return FakeHttpServer::Reply{.body = "got " + r.path}; });
    server.on("POST", "*", [](const FakeHttpServer::Request& r) { return FakeHttpServer::Reply{.body = r.body}; });
    CurlHttpClient client;
    for (int i = 0; i < 12; ++i) {
        const std::string path = "/r" + std::to_string(i);
        // Every third request is a POST, so the methods are mixed on one connection.
        if (i % 3 == 2) {
            EXPECT_EQ(client.send({.method = "POST", .url = server.baseUrl() + path, .body = "b" + path}).body,
                      "b" + path);
        } else {
            EXPECT_EQ(client.send({.url = server.baseUrl() + path}).body, "got " + path);
        }
    }
    EXPECT_EQ(server.receivedCount(), 12u);
    // One connection for all twelve requests shows the client keeps it open between requests.
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(HttpTest, ErrorAnswersKeepTheConnection)
{
    FakeHttpServer server;
    server.enqueue("GET", "/a", {.status = 500, .body = "oops"});
    // Error statuses, including a 404 with no body, must not make the client give up the
    // connection.
    server.enqueue("GET", "/a", {.status = 404});
    server.enqueue("GET", "/a", {.status = 200, .body = "fine"});
    CurlHttpClient client;
    EXPECT_EQ(client.send({.url = server.baseUrl() + "/a"}).status, 500);
    EXPECT_EQ(client.send({.url = server.baseUrl() + "/a"}).status, 404);
    EXPECT_EQ(client.send({.url = server.baseUrl() + "/a"}).body, "fine");
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(HttpTest, ABodyIsSentWholeWhateverItsSize)
{
    FakeHttpServer server;
    server.on("POST", "/echo", [](const FakeHttpServer::Request& r) {
        return FakeHttpServer::Reply{.body =
                                         r.header("content-type") + "|" + r.header("content-length") + "|" + r.body};
    });
    CurlHttpClient client;
    // Without a type of its own a body goes out as curl has always labelled it.
    EXPECT_EQ(client.send({.method = "POST", .url = server.baseUrl() + "/echo", .body = "a=1"}).body,
              "application/x-www-form-urlencoded|3|a=1");
    // 70,000 and 1,500,000 bytes of a repeating a-to-z pattern, so a lost or reordered chunk
    // changes the echo.
    for (const std::size_t size : {std::size_t(70'000), std::size_t(1'500'000)}) {
        std::string body(size, 'x');
        for (std::size_t i = 0; i < size; ++i) body[i] = char('a' + i % 26);
        const auto response = client.send({.method = "POST",
                                           .url = server.baseUrl() + "/echo",
                                           .headers = {{"Content-Type", "text/plain"}},
                                           .body = body});
        EXPECT_EQ(response.status, 200) << size;
        // The fake joins content-type, content-length and body with "|", so one comparison checks
        // all three.
        EXPECT_TRUE(response.body == "text/plain|" + std::to_string(size) + "|" + body) << size;
    }
    const auto log = server.received();
    ASSERT_EQ(log.size(), 3u);
    // No Expect header on the large upload: the body goes out without waiting for a 100 Continue
    // answer.
    EXPECT_EQ(log[2].header("expect"), "");
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(HttpTest, AServerThatClosesAKeptAliveConnectionIsHandled)
{
    struct Case {
        std::string name;
        std::string method;
        std::string body;
        bool dropSecond;             // the reused connection dies after the second request reached the server
        int expectedStatus;          // 0: a transport error
        std::size_t serverSawSecond; // times the second request reached the server
    };
    // Only GET is sent again after its kept-alive connection dies with the request already out.
    // POST and PUT, with or without a body, fail with `connectionLost`, and the server sees them
    // once. A connection closed while idle is not reused for any method.
    const std::vector<Case> cases = {
        {"a read goes out again on a new connection", "GET", "", true, 200, 2},
        {"a POST with a body is not sent again", "POST", "tx", true, 0, 1},
        {"a POST without a body is not sent again", "POST", "", true, 0, 1},
        {"a PUT is not sent again", "PUT", "v", true, 0, 1},
        {"a closed idle connection is not reused: GET", "GET", "", false, 200, 1},
        {"a closed idle connection is not reused: POST", "POST", "tx", false, 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        CurlHttpClient client;
        const std::string url = server.baseUrl() + "/x";
        // Without a drop, the first reply closes the connection after answering. With a drop, the
        // second queued reply cuts the connection instead of answering.
        server.enqueue(c.method, "/x", {.body = "first", .closeAfterAnswer = !c.dropSecond});
        if (c.dropSecond) server.enqueue(c.method, "/x", {.dropWithoutAnswer = true});
        server.enqueue(c.method, "/x", {.body = "second"});
        server.enqueue(c.method, "/x", {.body = "third"});

        EXPECT_EQ(client.send({.method = c.method, .url = url, .body = c.body}).body, "first");
        // The close must have happened before the next request for the case to mean anything.
        if (!c.dropSecond) ASSERT_TRUE(server.waitForClosedConnections(1));
        if (c.expectedStatus) {
            const auto answer = client.send({.method = c.method, .url = url, .body = c.body});
            EXPECT_EQ(answer.status, c.expectedStatus);
            EXPECT_EQ(answer.body, "second");
        } else {
            EXPECT_EQ(failureOf(client, {.method = c.method, .url = url, .body = c.body}),
                      HttpTransportError::Reason::connectionLost);
        }
        // The dropped attempt counts: a resent GET gives 1 + 2 = 3 logged requests.
        EXPECT_EQ(server.receivedCount(), 1 + c.serverSawSecond);
        // Nothing of the failure reaches the next request.
        const auto next = client.send({.method = c.method, .url = url, .body = c.body});
        // After a failure the "second" reply is still queued, so the next request gets it; after a
        // success the next one gets "third".
        EXPECT_EQ(next.body, c.expectedStatus ? "third" : "second");
        EXPECT_EQ(server.receivedCount(), 2 + c.serverSawSecond);
        // Every logged request, resends included, must carry the same body.
        for (const auto& r : server.received()) EXPECT_EQ(r.body, c.body);
    }
}

TEST(HttpTest, AReadIsSentAgainOnlyOnce)
{
    FakeHttpServer server;
    server.enqueue("GET", "/x", {.body = "first"});
    server.enqueue("GET", "/x", {.dropWithoutAnswer = true});
    server.enqueue("GET", "/x", {.dropWithoutAnswer = true});
    server.enqueue("GET", "/x", {.body = "never asked for"});
    CurlHttpClient client;
    EXPECT_EQ(client.send({.url = server.baseUrl() + "/x"}).body, "first");
    // The first drop causes one resend on a new connection, and the second drop is then reported.
    // That makes three requests over two connections, and the fourth reply is never asked for.
    EXPECT_EQ(failureOf(client, {.url = server.baseUrl() + "/x"}), HttpTransportError::Reason::connectionLost);
    EXPECT_EQ(server.receivedCount(), 3u);
    EXPECT_EQ(server.connectionCount(), 2u);
}

TEST(HttpTest, ATimedOutOrCancelledRequestDoesNotPoisonTheNext)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "timed out");
        FakeHttpServer server;
        server.enqueue("GET", "/slow", {.body = "late", .delay = 20s});
        server.on("GET", "/fast", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{.body = "fast"}; });
        server.on("POST", "/fast",
                  [](const FakeHttpServer::Request& r) { return FakeHttpServer::Reply{.body = r.body}; });
        CurlHttpClient client;
        // A connection to reuse, so the slow request rides on it.
        EXPECT_EQ(client.send({.url = server.baseUrl() + "/fast"}).body, "fast");
        if (cancel) {
            std::stop_source source;
            auto pending = std::async(std::launch::async, [&] {
                try {
                    client.send({.url = server.baseUrl() + "/slow", .timeout = 30s}, source.get_token());
                    return std::string("answered");
                } catch (const HttpCancelled&) {
                    return std::string("cancelled");
                } catch (const HttpTransportError&) {
                    return std::string("transport error");
                }
            });
            while (server.receivedCount() < 2) std::this_thread::sleep_for(1ms);
            source.request_stop();
            EXPECT_EQ(pending.get(), "cancelled");
        } else {
            EXPECT_EQ(failureOf(client, {.url = server.baseUrl() + "/slow", .timeout = 300ms}),
                      HttpTransportError::Reason::timedOut);
        }
        // Later requests must get their own answers, not the late slow one. Four requests in all:
        // the warm-up, the slow one, a GET and a POST.
        EXPECT_EQ(client.send({.url = server.baseUrl() + "/fast", .timeout = 10s}).body, "fast");
        EXPECT_EQ(client.send({.method = "POST", .url = server.baseUrl() + "/fast", .body = "p", .timeout = 10s}).body,
                  "p");
        EXPECT_EQ(server.receivedCount(), 4u);
    }
}

TEST(HttpTest, ConcurrentRequestsEachGetAConnectionThatLaterRequestsReuse)
{
    std::mutex mutex;
    std::condition_variable allArrived;
    int arrived = 0;
    FakeHttpServer server;
    server.on("GET", "/together", [&](const FakeHttpServer::Request&) {
        std::unique_lock lock(mutex);
        ++arrived;
        allArrived.notify_all();
        // Four handlers wait for each other, forcing four connections to be open at once.
        allArrived.wait_for(lock, 20s, [&] { return arrived >= 4; });
        return FakeHttpServer::Reply{.body = "ok"};
    });
    server.on("GET", "/after", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{.body = "ok"}; });
    CurlHttpClient client;
    std::vector<std::future<HttpResponse>> pending;
    for (int i = 0; i < 4; ++i)
        pending.push_back(std::async(
            std::launch::async, [&] { return client.send({.url = server.baseUrl() + "/together", .timeout = 30s}); }));
    for (auto& p : pending) EXPECT_EQ(p.get().body, "ok");
    EXPECT_EQ(server.maxConcurrent(), 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(client.send({.url = server.baseUrl() + "/after"}).body, "ok");
    // The eight later requests reuse the four pooled connections instead of opening new ones.
    EXPECT_EQ(server.connectionCount(), 4u);
}

TEST(HttpTest, HttpsWithATestAuthorityKeepsItsConnection)
{
    // Builds a test authority, a server certificate and a key at run time; the authority goes to a
    // file that only one client is given.
    const auto certificates = testing::makeTestCertificates();
    testing::TempFolder folder;
    const auto authorityFile = folder.path() / "authority.pem";
    testing::writeFile(authorityFile, certificates.authorityPem);
    FakeHttpServer server(
        {.certificatePem = certificates.serverCertificatePem, .privateKeyPem = certificates.serverKeyPem});
    server.on("GET", "*", [](const FakeHttpServer::Request& r) { return FakeHttpServer::Reply{.body = r.path}; });
    server.on("POST", "*", [](const FakeHttpServer::Request& r) { return FakeHttpServer::Reply{.body = r.body}; });
    ASSERT_TRUE(server.baseUrl().starts_with("https://127.0.0.1:"));

    // `kDefaultMaxBodySize` keeps the usual body limit while adding the authority file.
    CurlHttpClient trusting(CurlHttpClient::kDefaultMaxBodySize, authorityFile.string());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(trusting.send({.url = server.baseUrl() + "/t" + std::to_string(i)}).body, "/t" + std::to_string(i));
        EXPECT_EQ(trusting.send({.method = "POST", .url = server.baseUrl() + "/p", .body = "b"}).body, "b");
    }
    // All ten HTTPS requests ride one TLS connection.
    EXPECT_EQ(server.connectionCount(), 1u);

    // The authority is trusted only where it was handed over.
    CurlHttpClient system;
    std::string message;
    // Clients without the file, including the default one, refuse the server's certificate during
    // the handshake.
    EXPECT_EQ(failureOf(system, {.url = server.baseUrl() + "/"}, &message),
              HttpTransportError::Reason::secureConnectionFailed);
    EXPECT_EQ(message, "An SSL error has occurred and a secure connection to the server cannot be made.");
    EXPECT_EQ(failureOf(*defaultHttpClient(), {.url = server.baseUrl() + "/"}),
              HttpTransportError::Reason::secureConnectionFailed);
    // Only the trusted client's ten requests are logged, so the refused handshakes sent no
    // request.
    EXPECT_EQ(server.receivedCount(), 10u);
}

TEST(HttpTest, TheFakeAnswersUncompressedUnlessAsked)
{
    const std::string body(4000, 'a');
    for (const bool compress : {false, true}) {
        FakeHttpServer server({.compress = compress});
        server.enqueue("GET", "/j", {.body = body});
        CurlHttpClient client;
        const auto response = client.send({.url = server.baseUrl() + "/j"});
        EXPECT_EQ(response.body, body);
        // The body arrives decoded whether or not the fake compressed it, so the client decodes by
        // itself.
        EXPECT_EQ(response.header("content-encoding").empty(), !compress);
        // What the client asked for is logged either way.
        EXPECT_NE(server.received().at(0).header("accept-encoding"), "");
    }
}

TEST(HttpTest, RedirectsAreFollowedAsThePlatformDoes)
{
    struct Case {
        int status;
        std::string method;
        std::string followedMethod;
        bool bodyKept;
    };
    // 301, 302 and 303 turn a POST into a bodiless GET, and 303 does the same to a PUT. 307 and
    // 308 keep the method and body, and 301 keeps a PUT as it is.
    const std::vector<Case> cases = {
        {301, "POST", "GET", false},   {302, "POST", "GET", false}, {303, "POST", "GET", false},
        {307, "POST", "POST", true},   {308, "POST", "POST", true}, {301, "GET", "GET", false},
        {308, "GET", "GET", false},    {303, "PUT", "GET", false},  {301, "PUT", "PUT", true},
        {307, "PATCH", "PATCH", true},
    };
    // One shared target, with its log cleared for each case; each case gets a new origin.
    FakeHttpServer target;
    for (const char* method : {"GET", "POST", "PUT", "PATCH"})
        target.on(method, "/to", [](const FakeHttpServer::Request& r) {
            return FakeHttpServer::Reply{.status = 200, .body = r.method + ":" + r.body};
        });
    CurlHttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
        FakeHttpServer origin;
        origin.enqueue(c.method, "/from", {.status = c.status, .headers = {{"Location", target.baseUrl() + "/to"}}});
        target.clearLog();
        const std::string body = c.method == "GET" ? "" : R"({"tx":"01"})";
        const auto response = client.send({.method = c.method,
                                           .url = origin.baseUrl() + "/from",
                                           .headers = {{"Content-Type", "application/json"}},
                                           .body = body});
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, c.followedMethod + ":" + (c.bodyKept ? body : ""));
        ASSERT_EQ(target.receivedCount(), 1u);
        EXPECT_EQ(origin.receivedCount(), 1u);
        // Content-Type travels only when the method is kept; once the redirect becomes a GET, the
        // body and its type are both dropped.
        EXPECT_EQ(target.received()[0].header("content-type"), c.followedMethod == c.method ? "application/json" : "");
    }
}

TEST(HttpTest, RedirectLimitsAndTargets)
{
    FakeHttpServer server;
    // /hop/N sends on to /hop/N+1 with a relative Location; /hop/5 answers.
    server.on("GET", "*", [](const FakeHttpServer::Request& r) {
        if (!r.path.starts_with("/hop/")) return FakeHttpServer::Reply{.status = 404};
        const int n = std::stoi(r.path.substr(5));
        if (n == 5) return FakeHttpServer::Reply{.body = "arrived"};
        return FakeHttpServer::Reply{.status = 302, .headers = {{"Location", "/hop/" + std::to_string(n + 1)}}};
    });
    CurlHttpClient client;
    EXPECT_EQ(client.send({.url = server.baseUrl() + "/hop/0"}).body, "arrived");
    EXPECT_EQ(server.receivedCount(), 6u);
    server.clearLog();
    std::string message;
    // From -1, /hop/5 needs six redirects. Failing after six requests, without /hop/5 ever being
    // asked for, puts the limit at five followed redirects.
    EXPECT_EQ(failureOf(client, {.url = server.baseUrl() + "/hop/-1"}, &message), HttpTransportError::Reason::other);
    EXPECT_EQ(message, "The server redirected the request too many times.");
    EXPECT_EQ(server.receivedCount(), 6u);

    // Only to https, or from loopback to http on loopback; refused before anything is looked up or sent.
    for (const std::string location : {"http://example.invalid/x", "ftp://127.0.0.1/x", "file:///etc/passwd"}) {
        SCOPED_TRACE(location);
        FakeHttpServer origin;
        origin.enqueue("POST", "/from", {.status = 307, .headers = {{"Location", location}}});
        // The refusal is reported as `other` with its own message, not as `badURL`, even for a
        // file URL.
        EXPECT_EQ(failureOf(client, {.method = "POST", .url = origin.baseUrl() + "/from", .body = "b"}, &message),
                  HttpTransportError::Reason::other);
        EXPECT_EQ(message, "The server redirected the request to an address that is not secure.");
    }

    // A redirect without a Location is an answer like any other.
    FakeHttpServer bare;
    // Without a Location, a 301 comes back as it is, body included.
    bare.enqueue("GET", "/", {.status = 301, .body = "moved"});
    const auto response = client.send({.url = bare.baseUrl() + "/"});
    EXPECT_EQ(response.status, 301);
    EXPECT_EQ(response.body, "moved");
}

TEST(HttpTest, CredentialsStayWithTheServerTheyWereGivenTo)
{
    FakeHttpServer other;
    other.on("GET", "/to", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{}; });
    FakeHttpServer origin;
    origin.on("GET", "/to", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{}; });
    // A relative redirect to the same server, and one to another server.
    origin.enqueue("GET", "/same", {.status = 307, .headers = {{"Location", "/to"}}});
    origin.enqueue("GET", "/away", {.status = 307, .headers = {{"Location", other.baseUrl() + "/to"}}});
    CurlHttpClient client;
    const std::vector<std::pair<std::string, std::string>> headers = {{"Authorization", "Bearer k"}, {"X-Kind", "a"}};
    client.send({.url = origin.baseUrl() + "/same", .headers = headers});
    client.send({.url = origin.baseUrl() + "/away", .headers = headers});
    // Three origin requests: /same, the /to it leads to, and /away.
    ASSERT_EQ(origin.receivedCount(), 3u);
    EXPECT_EQ(origin.received()[1].header("authorization"), "Bearer k");
    ASSERT_EQ(other.receivedCount(), 1u);
    // Authorization is dropped on the redirect to another server, while other headers such as
    // X-Kind are kept.
    EXPECT_EQ(other.received()[0].header("authorization"), "");
    EXPECT_EQ(other.received()[0].header("x-kind"), "a");
}

} // namespace
} // namespace tarnwell
