/*
 * Tests EvmRpcClient, a JSON-RPC client over an ordered list of endpoints, against FakeHttpServer.
 * A FakeClock records pauses instead of sleeping. A call tries an endpoint twice on transport
 * failures, HTTP errors or unreadable bodies, with a pause between the tries, then moves to the
 * next endpoint. Rate-limit errors move on at once and demote the endpoint for a while; other
 * JSON-RPC errors end the call; an endpoint that answers becomes preferred. Further tests cover
 * request ids, result decoding per typed operation, stop tokens, broadcast verdicts and the
 * chain-ID check of the user's own endpoint.
 */
#include "Chains/Ethereum/EvmRpcClient.h"

#include "Models/WalletError.h"
#include "Services/Evm/RpcTestSupport.h"
#include "fakes/Gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarnwell {
namespace {

using testing::FakeClock;
using testing::FakeHttpServer;
using testing::Gate;
using testing::methodOf;
using testing::requestJson;
using testing::rpcError;
using testing::rpcResult;
using Json = nlohmann::json;
using namespace std::chrono_literals;

class EvmRpcClientTest : public ::testing::Test {
protected:
    std::string url(const std::string& path) const { return server.baseUrl() + path; }
    // The default time-out is five seconds; tests that need a time-out pass a short one.
    std::unique_ptr<EvmRpcClient> client(std::vector<std::string> paths, std::chrono::milliseconds timeout = 5000ms)
    {
        std::vector<std::string> urls;
        for (const auto& p : paths) urls.push_back(url(p));
        return std::make_unique<EvmRpcClient>(urls, defaultHttpClient(), clock, timeout);
    }
    // Paths in the order the server saw them.
    std::vector<std::string> trail() const
    {
        std::vector<std::string> out;
        for (const auto& r : server.received()) out.push_back(r.path);
        return out;
    }
    // The answer every request to `path` gets.
    void answer(const std::string& path, Json result)
    {
        server.on("POST", path, [result](const FakeHttpServer::Request& r) { return rpcResult(r, result); });
    }
    void fail(const std::string& path, FakeHttpServer::Reply reply)
    {
        server.on("POST", path, [reply](const FakeHttpServer::Request&) { return reply; });
    }
    // The reply closes the connection, which the client sees as a transport failure, as the
    // dropped-connection test shows.
    static FakeHttpServer::Reply dropped() { return {.status = 200, .body = "{}", .closeConnection = true}; }

    // Returns the text of an rpc-kind WalletError. Other exceptions pass through, and a call that
    // does not throw is a test failure with an empty result.
    std::string failureOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const WalletError& error) {
            EXPECT_EQ(error.kind(), WalletError::Kind::rpc);
            return error.text();
        }
        ADD_FAILURE() << "no WalletError";
        return {};
    }

    FakeHttpServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

// Exactly one POST with a JSON content type, and a body holding only the four JSON-RPC members;
// the first call's id is 1.
TEST_F(EvmRpcClientTest, EachCallIsOnePostWithTheFourMembers)
{
    answer("/a", "0x2a");
    auto rpc = client({"/a"});
    EXPECT_EQ(rpc->balance("0x9858EfFD232B4033E47d90003D41EC34EcaEda94"), 42);
    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    const Json body = requestJson(requests[0]);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body.size(), 4u);
    EXPECT_EQ(body["jsonrpc"], "2.0");
    EXPECT_EQ(body["id"], 1);
    EXPECT_EQ(body["method"], "eth_getBalance");
    EXPECT_EQ(body["params"], Json::array({"0x9858EfFD232B4033E47d90003D41EC34EcaEda94", "latest"}));
}

// The first call keeps id 1 in all three bodies: two to /a after the 500s, then one to /b. /b
// answered, so calls 2 and 3 go straight to it with ids 2 and 3.
TEST_F(EvmRpcClientTest, IdsCountUpAndStayFixedAcrossRetriesAndEndpoints)
{
    server.enqueue("POST", "/a", {.status = 500});
    server.enqueue("POST", "/a", {.status = 500});
    answer("/a", "0x1");
    answer("/b", "0x1");
    auto rpc = client({"/a", "/b"});
    rpc->gasPrice();
    rpc->gasPrice();
    rpc->gasPrice();
    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(trail(), (std::vector<std::string>{"/a", "/a", "/b", "/b", "/b"}));
    EXPECT_EQ(requestJson(requests[0])["id"], 1);
    EXPECT_EQ(requests[0].body, requests[1].body);
    EXPECT_EQ(requests[1].body, requests[2].body);
    EXPECT_EQ(requestJson(requests[3])["id"], 2);
    EXPECT_EQ(requestJson(requests[4])["id"], 3);
}

// The real client, going on after a request to the held endpoint only once the server has
// taken it in: a request given up before the server read it would otherwise be logged late.
class InOrderClient : public HttpClient {
public:
    InOrderClient(const Gate& held, std::string heldPath) : held_(held), heldPath_(std::move(heldPath)) { }
    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override
    {
        // Only requests whose URL ends in the held path are counted and waited for; any other gets
        // 0 and no wait.
        const bool toHeld = request.url.ends_with(heldPath_);
        const std::size_t seen = toHeld ? ++sentToHeld_ : 0;
        struct Wait {
            const Gate& gate;
            std::size_t count;
            ~Wait()
            {
                if (count > 0) {
                    EXPECT_TRUE(gate.waitForArrivals(count));
                }
            }
        } wait{held_, seen};
        // Wait's destructor runs once inner_.send returns, times out or throws, and blocks until
        // the gate has seen this many arrivals.
        return inner_.send(request, stop);
    }

private:
    CurlHttpClient inner_;
    const Gate& held_;
    std::string heldPath_;
    std::size_t sentToHeld_ = 0;
};

TEST_F(EvmRpcClientTest, TimeoutTwiceMovesOnAndTheAnsweringEndpointIsPreferredNext)
{
    // The first endpoint answers only after the test: every request to it times out.
    Gate held;
    held.hold();
    // pass records the arrival, then keeps the reply back, so with a 150 ms limit each request to
    // /a times out.
    server.on("POST", "/a", [&held](const FakeHttpServer::Request&) {
        held.pass();
        return FakeHttpServer::Reply{.status = 200, .body = "{}"};
    });
    answer("/b", "0x1");
    answer("/c", "0x1");
    std::vector<std::string> urls{url("/a"), url("/b"), url("/c")};
    // /a times out twice, and chain ID 1 comes from /b.
    auto rpc = std::make_unique<EvmRpcClient>(urls, std::make_shared<InOrderClient>(held, "/a"), clock, 150ms);
    EXPECT_EQ(rpc->chainID(), 1);
    EXPECT_EQ(trail(), (std::vector<std::string>{"/a", "/a", "/b"}));
    // One pause, between the two tries on /a; moving on to /b adds none.
    EXPECT_EQ(clock->sleeps(), (std::vector<std::chrono::steady_clock::duration>{500ms}));

    // The next call: the preferred second, then the third, then the demoted first.
    server.clearLog();
    server.on("POST", "/b", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{.status = 502}; });
    server.on("POST", "/c", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{.status = 502}; });
    const std::string message = failureOf([&] { rpc->chainID(); });
    // /b answered last time and is tried first; /a, which timed out, comes last, and each endpoint
    // gets two tries.
    EXPECT_EQ(trail(), (std::vector<std::string>{"/b", "/b", "/c", "/c", "/a", "/a"}));
    // The last attempt was the first endpoint's time-out: its description is what remains.
    EXPECT_NE(message.find("timed out"), std::string::npos) << message;
}

// Codes -32005 and -32001 are rate limits, and so is a message with "rate limit" or "ratelimit" in
// any case, whatever its code. Each moves on after one try with no pause.
TEST_F(EvmRpcClientTest, RateLimitCodesAndWordMoveOnAtOnceAndDemote)
{
    struct Case {
        int code;
        std::string message;
    };
    // Each case builds a fresh client, so demotion starts clean; the clock is shared, so pauses
    // are counted from sleepsBefore.
    for (const Case& c : {Case{-32005, "limit"}, Case{-32001, "busy"}, Case{-1, "Rate limit exceeded"},
                          Case{-1, "too many requests, please slow down: over the ratelimit"}}) {
        SCOPED_TRACE(c.message);
        server.clearLog();
        FakeHttpServer::Reply limited = rpcError(c.code, c.message);
        fail("/a", limited);
        answer("/b", "0x5");
        const auto sleepsBefore = clock->sleeps().size();
        auto rpc = client({"/a", "/b"});
        EXPECT_EQ(rpc->gasPrice(), 5);
        EXPECT_EQ(trail(), (std::vector<std::string>{"/a", "/b"}));
        EXPECT_EQ(clock->sleeps().size(), sleepsBefore); // no pause
        // Demoted: the next call goes to the second only.
        server.clearLog();
        rpc->gasPrice();
        EXPECT_EQ(trail(), (std::vector<std::string>{"/b"}));
    }
}

TEST_F(EvmRpcClientTest, ErrorCodesWrittenAsFloatsCountAsTheirIntegers)
{
    struct Case {
        std::string code; // as the server writes it
        bool rateLimited;
    };
    // -32005.0, -32001.0 and -3.2005e4 equal rate-limit integers. -32005.5 is not whole, 3.0 is
    // another code, and a quoted "-32005" is no number, so these three end the call as ordinary
    // errors.
    for (const Case& c : {Case{"-32005.0", true}, Case{"-32001.0", true}, Case{"-3.2005e4", true},
                          Case{"-32005.5", false}, Case{"3.0", false}, Case{"\"-32005\"", false}}) {
        SCOPED_TRACE(c.code);
        server.clearLog();
        fail("/a", {.status = 200,
                    .body = R"({"jsonrpc":"2.0","id":1,"error":{"code":)" + c.code + R"(,"message":"try later"}})"});
        answer("/b", "0x5");
        auto rpc = client({"/a", "/b"});
        if (c.rateLimited) {
            EXPECT_EQ(rpc->gasPrice(), 5);
            EXPECT_EQ(trail(), (std::vector<std::string>{"/a", "/b"}));
        } else {
            // An ordinary JSON-RPC error is the node's answer: the call ends with its message and
            // /b is never asked.
            EXPECT_EQ(failureOf([&] { rpc->gasPrice(); }), "try later");
            EXPECT_EQ(trail(), (std::vector<std::string>{"/a"}));
        }
    }
}

TEST_F(EvmRpcClientTest, OtherJsonRpcErrorEndsTheCallAndLeavesTheEndpointHealthy)
{
    server.enqueue("POST", "/a", rpcError(3, "execution reverted"));
    answer("/a", "0x7");
    answer("/b", "0x8");
    auto rpc = client({"/a", "/b"});
    // The queued revert ends the call after one request, with no pause and no move to /b.
    EXPECT_EQ(failureOf([&] { rpc->estimateGas("0x1", "0x2", 0, {}); }), "execution reverted");
    EXPECT_EQ(trail(), (std::vector<std::string>{"/a"}));
    EXPECT_TRUE(clock->sleeps().empty());
    // /a stays first and now gives its standing answer, 7.
    EXPECT_EQ(rpc->gasPrice(), 7); // still first
}

TEST_F(EvmRpcClientTest, EveryFailureHasItsMessage)
{
    struct Case {
        std::string name;
        FakeHttpServer::Reply reply;
        std::string message;
        std::size_t attempts;
    };
    // HTTP errors ignore the body, and 429 is no rate limit, so both are tried twice. Unreadable,
    // non-object or result-less bodies are also tried twice. An error object ends the call after
    // one try, and gives "RPC error" when it has no text message.
    const std::vector<Case> cases{
        {"http status", {.status = 503, .body = R"({"result":"0x1"})"}, "HTTP 503 from RPC endpoint.", 2},
        {"http 429 is no rate limit", {.status = 429}, "HTTP 429 from RPC endpoint.", 2},
        {"not json",
         {.status = 200, .body = "<html>busy</html>"},
         "The data couldn't be read because it isn't in the correct format.",
         2},
        {"json array", {.status = 200, .body = "[1,2]"}, "Malformed RPC response.", 2},
        {"json string", {.status = 200, .body = "\"0x1\""}, "Malformed RPC response.", 2},
        {"no result", {.status = 200, .body = R"({"jsonrpc":"2.0","id":1})"}, "RPC response missing result.", 2},
        {"error not an object",
         {.status = 200, .body = R"({"id":1,"error":"bad"})"},
         "RPC response missing result.",
         2},
        {"error without message", {.status = 200, .body = R"({"id":1,"error":{"code":-32000}})"}, "RPC error", 1},
        {"error with a non-text message",
         {.status = 200, .body = R"({"id":1,"error":{"code":1,"message":7}})"},
         "RPC error",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearLog();
        fail("/a", c.reply);
        auto rpc = client({"/a"});
        EXPECT_EQ(failureOf([&] { rpc->gasPrice(); }), c.message);
        EXPECT_EQ(server.receivedCount(), c.attempts);
    }
}

// A dropped connection is retried once on the one endpoint, then fails with the transport's
// message.
TEST_F(EvmRpcClientTest, DroppedConnectionIsATransportFailureRetriedOnce)
{
    fail("/a", dropped());
    auto rpc = client({"/a"});
    const std::string message = failureOf([&] { rpc->gasPrice(); });
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(server.receivedCount(), 2u);
}

// "\xff\xfe" is not valid UTF-8, so encoding the JSON body fails and nothing is sent. The error
// kind is internalError rather than rpc, so failureOf is not used here.
TEST_F(EvmRpcClientTest, TextThatIsNotUtf8IsRefusedBeforeSending)
{
    answer("/a", "0x1");
    auto rpc = client({"/a"});
    try {
        rpc->balance("0x\xff\xfe");
        FAIL() << "no error";
    } catch (const WalletError& e) {
        EXPECT_EQ(e.kind(), WalletError::Kind::internalError);
        EXPECT_STREQ(e.what(), "The request could not be encoded.");
    }
    EXPECT_EQ(server.receivedCount(), 0u);
}

// Concurrent calls share one client; each must take its own id without a lock held across the
// request.
TEST_F(EvmRpcClientTest, ConcurrentCallsEachGetTheirOwnId)
{
    // Each answer waits until both calls are in flight: a lock held across the request would
    // keep the second one out (and the wait then ends on its bound).
    std::mutex mutex;
    std::condition_variable bothArrived;
    int arrived = 0;
    // Each request waits until both have arrived, bounded by 20 seconds, then answers by id: 0x1
    // for id 1, 0x2 for any other.
    server.on("POST", "/a", [&](const FakeHttpServer::Request& r) {
        {
            std::unique_lock lock(mutex);
            ++arrived;
            bothArrived.notify_all();
            bothArrived.wait_for(lock, 20s, [&] { return arrived >= 2; });
        }
        return rpcResult(r, requestJson(r)["id"].get<int>() == 1 ? "0x1" : "0x2");
    });
    auto rpc = client({"/a"});
    BigUInt first, second;
    std::thread a([&] { first = rpc->gasPrice(); });
    std::thread b([&] { second = rpc->gasPrice(); });
    a.join();
    b.join();
    // A sum of 3 with two different values means one call had id 1 and the other did not.
    EXPECT_EQ(first + second, 3);
    EXPECT_NE(first, second);
    EXPECT_EQ(server.maxConcurrent(), 2); // no lock held across the request
}

// An empty endpoint list fails at once with the generic unreachable message.
TEST_F(EvmRpcClientTest, NoEndpointAtAllIsUnreachable)
{
    EvmRpcClient rpc({}, defaultHttpClient(), clock);
    EXPECT_EQ(failureOf([&] { rpc.chainID(); }), "Unreachable RPC endpoint.");
}

// A refused connection gives the transport's own text, not the generic message.
TEST_F(EvmRpcClientTest, ARefusedPortIsUnreachableWithTheTransportText)
{
    EvmRpcClient rpc({"http://127.0.0.1:1/"}, defaultHttpClient(), clock, 1000ms);
    const std::string message = failureOf([&] { rpc.chainID(); });
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message, "Unreachable RPC endpoint.");
}

TEST_F(EvmRpcClientTest, DemotedEndpointsComeLastByIndexUntilTheirTimePasses)
{
    server.enqueue("POST", "/a", rpcError(-32005, "limit"));
    answer("/a", "0x1");
    server.enqueue("POST", "/b", {.status = 200, .body = R"({"id":1,"result":"0x2"})"});
    server.enqueue("POST", "/b", rpcError(-32005, "limit"));
    answer("/b", "0x2");
    answer("/c", "0x3");
    // Queued replies are used once each, so the standing answers take over once the queue is
    // empty.
    auto rpc = client({"/a", "/b", "/c"});
    // /a is demoted, /b answers and is preferred.
    EXPECT_EQ(rpc->gasPrice(), 2);
    // /b first; rate-limited, so the healthy /c answers before the demoted /a.
    server.clearLog();
    EXPECT_EQ(rpc->gasPrice(), 3);
    EXPECT_EQ(trail(), (std::vector<std::string>{"/b", "/c"}));
    // /c preferred and rate-limited; then the demoted ones by index, not by demotion time.
    server.clearLog();
    fail("/c", rpcError(-32005, "limit"));
    // /c's handler is replaced by a rate limit, so all three endpoints are now demoted and /a, the
    // lowest index, comes first.
    EXPECT_EQ(rpc->gasPrice(), 1);
    EXPECT_EQ(trail(), (std::vector<std::string>{"/c", "/a"}));
    // /a answered while demoted and is preferred; its entry stays, so while it runs the
    // healthy ones would come first. 61 seconds later every endpoint is healthy again.
    clock->advance(61s);
    server.clearLog();
    // After the advance no endpoint is demoted, and /a, preferred last time, answers alone.
    EXPECT_EQ(rpc->gasPrice(), 1);
    EXPECT_EQ(trail(), (std::vector<std::string>{"/a"}));
}

TEST_F(EvmRpcClientTest, QuantitiesReadAsHex)
{
    struct Case {
        Json result;
        std::optional<BigUInt> value;
    };
    // "0x" reads as zero and upper-case digits are allowed. Non-text results and bad digits are
    // refused. 64 f's is 2^256−1, the largest value; a 1 followed by 64 zeros needs 257 bits and
    // is refused, as is a 400000-digit text.
    const std::vector<Case> cases{
        {"0x", BigUInt(0)},
        {"0x0", BigUInt(0)},
        {"0x1bc16d674ec80000", BigUInt(2'000'000'000'000'000'000ull)},
        {"0xFF", BigUInt(255)},
        {nullptr, std::nullopt},
        {12, std::nullopt},
        {"0xzz", std::nullopt},
        {Json::object(), std::nullopt},
        {"0x" + std::string(64, 'f'), (BigUInt(1) << 256) - 1},
        {"0x1" + std::string(64, '0'), std::nullopt}, // past 256 bits
        {"0x" + std::string(400000, '9'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.dump());
        server.clearLog();
        answer("/a", c.result);
        auto rpc = client({"/a"});
        if (c.value) {
            EXPECT_EQ(rpc->transactionCount("0x1"), *c.value);
        } else {
            EXPECT_EQ(failureOf([&] { rpc->transactionCount("0x1"); }),
                      "Unexpected result for eth_getTransactionCount.");
            // A result the client cannot read still came from a working endpoint, so it is not
            // retried.
            EXPECT_EQ(server.receivedCount(), 1u); // the endpoint answered: no retry
        }
    }
}

// Each typed operation must send its own method with parameters in the exact form the table below
// lists.
TEST_F(EvmRpcClientTest, TypedOperationsSendTheirMethodsAndParameters)
{
    server.on("POST", "/a", [](const FakeHttpServer::Request& r) {
        const std::string method = methodOf(r);
        if (method == "eth_call") return rpcResult(r, "0x00");
        if (method == "eth_getBlockByNumber") return rpcResult(r, {{"baseFeePerGas", "0x3b9aca00"}});
        if (method == "eth_sendRawTransaction") return rpcResult(r, "0xabc");
        if (method == "eth_getTransactionReceipt") return rpcResult(r, nullptr);
        if (method == "eth_getTransactionByHash") return rpcResult(r, nullptr);
        return rpcResult(r, "0x1");
    });
    auto rpc = client({"/a"});
    const Bytes data{0x70, 0xa0};
    rpc->chainID();
    EXPECT_EQ(rpc->call("0xToken", data), "0x00");
    rpc->transactionCount("0xMe");
    rpc->estimateGas("0xMe", "0xYou", 0, {});
    rpc->estimateGas("0xMe", "0xYou", 16, data);
    rpc->gasPrice();
    rpc->maxPriorityFeePerGas();
    // 0x3b9aca00 is 1,000,000,000, the base fee read from the block object.
    EXPECT_EQ(rpc->latestBaseFee(), 1'000'000'000);
    EXPECT_EQ(rpc->sendRawTransaction(Bytes{0x02, 0xf8}), "0xabc");
    EXPECT_FALSE(rpc->transactionReceipt("0xhash").has_value());
    // A null transaction from eth_getTransactionByHash is reported as notFound.
    EXPECT_EQ(rpc->findTransaction("0xhash").kind, submission::Finding::Kind::notFound);

    std::vector<std::pair<std::string, Json>> seen;
    for (const auto& r : server.received()) seen.emplace_back(methodOf(r), requestJson(r)["params"]);
    // The transaction count asks for "pending". estimateGas leaves out value when it is 0 and data
    // when it is empty, and writes 16 as "0x10". Bytes go out as lower-case hex, and the block
    // query asks for "latest" without full transactions.
    const std::vector<std::pair<std::string, Json>> expected{
        {"eth_chainId", Json::array()},
        {"eth_call", Json::array({{{"to", "0xToken"}, {"data", "0x70a0"}}, "latest"})},
        {"eth_getTransactionCount", Json::array({"0xMe", "pending"})},
        {"eth_estimateGas", Json::array({{{"from", "0xMe"}, {"to", "0xYou"}}})},
        {"eth_estimateGas", Json::array({{{"from", "0xMe"}, {"to", "0xYou"}, {"value", "0x10"}, {"data", "0x70a0"}}})},
        {"eth_gasPrice", Json::array()},
        {"eth_maxPriorityFeePerGas", Json::array()},
        {"eth_getBlockByNumber", Json::array({"latest", false})},
        {"eth_sendRawTransaction", Json::array({"0x02f8"})},
        {"eth_getTransactionReceipt", Json::array({"0xhash"})},
        {"eth_getTransactionByHash", Json::array({"0xhash"})},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(EvmRpcClientTest, ResultsOfTheWrongFormHaveTheirMessages)
{
    struct Case {
        Json result;
        std::function<void(EvmRpcClient&)> call;
        std::string message;
    };
    const std::vector<Case> cases{
        {7, [](EvmRpcClient& r) { r.call("0x1", {}); }, "Unexpected result for eth_call."},
        {nullptr, [](EvmRpcClient& r) { r.call("0x1", {}); }, "Unexpected result for eth_call."},
        {nullptr, [](EvmRpcClient& r) { r.sendRawTransaction({}); }, "Broadcast returned no transaction hash."},
        {Json::object(), [](EvmRpcClient& r) { r.sendRawTransaction({}); }, "Broadcast returned no transaction hash."},
        {nullptr, [](EvmRpcClient& r) { r.latestBaseFee(); }, "Latest block has no base fee."},
        {"0x1", [](EvmRpcClient& r) { r.latestBaseFee(); }, "Latest block has no base fee."},
        {Json{{"number", "0x1"}}, [](EvmRpcClient& r) { r.latestBaseFee(); }, "Latest block has no base fee."},
        {Json{{"baseFeePerGas", 5}}, [](EvmRpcClient& r) { r.latestBaseFee(); }, "Latest block has no base fee."},
        {Json{{"baseFeePerGas", "0xnope"}}, [](EvmRpcClient& r) { r.latestBaseFee(); },
         "Latest block has no base fee."},
        {nullptr, [](EvmRpcClient& r) { r.gasPrice(); }, "Unexpected result for eth_gasPrice."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + " " + c.result.dump());
        server.clearLog();
        answer("/a", c.result);
        answer("/b", "0x1");
        auto rpc = client({"/a", "/b"});
        EXPECT_EQ(failureOf([&] { c.call(*rpc); }), c.message);
        // A result of the wrong form ends the call at /a; it is neither retried nor passed to /b.
        EXPECT_EQ(trail(), (std::vector<std::string>{"/a"}));
    }
}

TEST_F(EvmRpcClientTest, ReceiptsReadStatusAndBlock)
{
    struct Case {
        Json result;
        std::optional<bool> succeeded; // nothing: no receipt
        std::optional<BigUInt> block;
    };
    // A receipt needs an object with a text status. "0x1" means success and any other text means
    // failure. blockNumber is optional: "0x" reads as 0, while a number or bad hex leaves it empty
    // but keeps the receipt.
    const std::vector<Case> cases{
        {nullptr, std::nullopt, std::nullopt},
        {"0x1", std::nullopt, std::nullopt},
        {Json{{"blockNumber", "0x10"}}, std::nullopt, std::nullopt},
        {Json{{"status", 1}}, std::nullopt, std::nullopt},
        {Json{{"status", "0x0"}, {"blockNumber", "0x10"}}, false, BigUInt(16)},
        {Json{{"status", "0x1"}, {"blockNumber", "0x10"}}, true, BigUInt(16)},
        {Json{{"status", "0x1"}}, true, std::nullopt},
        {Json{{"status", "0x1"}, {"blockNumber", "0x"}}, true, BigUInt(0)},
        {Json{{"status", "0x1"}, {"blockNumber", 16}}, true, std::nullopt},
        {Json{{"status", "0x1"}, {"blockNumber", "0xgg"}}, true, std::nullopt},
        {Json{{"status", "yes"}}, false, std::nullopt},
        {Json{{"status", "0x2"}}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.dump());
        answer("/a", c.result);
        auto rpc = client({"/a"});
        const auto receipt = rpc->transactionReceipt("0xh");
        ASSERT_EQ(receipt.has_value(), c.succeeded.has_value());
        if (!receipt) continue;
        EXPECT_EQ(receipt->succeeded, *c.succeeded);
        EXPECT_EQ(receipt->blockNumber, c.block);
    }
}

// Requests a stop during its first pause, as a user leaving the screen would.
class StoppingClock : public FakeClock {
public:
    explicit StoppingClock(std::stop_source& source) : source_(source) { }
    // The stop is requested before delegating, so the base sleep already sees a stopped token.
    bool sleepFor(std::chrono::steady_clock::duration duration, std::stop_token stop) override
    {
        source_.request_stop();
        return FakeClock::sleepFor(duration, stop);
    }

private:
    std::stop_source& source_;
};

TEST_F(EvmRpcClientTest, CancelledPauseEndsTheCallWithoutANetworkError)
{
    fail("/a", {.status = 500});
    answer("/b", "0x1");
    std::stop_source source;
    EvmRpcClient rpc({url("/a"), url("/b")}, defaultHttpClient(), std::make_shared<StoppingClock>(source));
    // The stop during the pause after the first 500 ends the call: /a is not retried and /b is
    // never asked.
    EXPECT_THROW(rpc.gasPrice(source.get_token()), HttpCancelled);
    EXPECT_EQ(trail(), (std::vector<std::string>{"/a"}));
}

TEST_F(EvmRpcClientTest, CancelledRequestStopsAtOnce)
{
    // /a answers only after three seconds, so the stop arrives while the request is in flight.
    fail("/a", {.status = 200, .body = R"({"result":"0x1"})", .delay = 3000ms});
    answer("/b", "0x1");
    auto rpc = client({"/a", "/b"});
    std::stop_source source;
    // The canceller polls until the server has logged the first request, then stops the call.
    std::thread canceller([&] {
        while (server.receivedCount() == 0) std::this_thread::sleep_for(5ms);
        source.request_stop();
    });
    // The call throws HttpCancelled without waiting for the reply, pausing or moving to /b.
    EXPECT_THROW(rpc->gasPrice(source.get_token()), HttpCancelled);
    canceller.join();
    for (const auto& r : server.received()) EXPECT_EQ(r.path, "/a");
    EXPECT_TRUE(clock->sleeps().empty());
}

// A stopped token is checked before anything is sent.
TEST_F(EvmRpcClientTest, AlreadyCancelledCallSendsNothing)
{
    answer("/a", "0x1");
    auto rpc = client({"/a"});
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(rpc->gasPrice(source.get_token()), HttpCancelled);
    EXPECT_EQ(server.receivedCount(), 0u);
}

// submitRawTransaction records one answer per attempt. Port 9 on localhost refuses connections, so
// the second endpoint's answers are always notSent.
TEST_F(EvmRpcClientTest, ADeliveryStaysOpenWhenAnyEndpointMayHoldTheRequest)
{
    // The first endpoint fails its way; the second refuses every connection, with the last word.
    const std::string closed = "http://127.0.0.1:9";
    Gate held;
    held.hold();
    struct Case {
        std::string name;
        FakeHttpServer::Reply reply;
        bool hold = false;
        bool mayHaveArrived;
        bool refused = false;
    };
    // Failures after which the node might hold the transaction give mayHaveArrived: a time-out, a
    // drop, 502 to 504, and an unreadable or result-less body. 500, 429 and a rate limit count as
    // refused but the broadcast goes on; only the insufficient-funds error ends it.
    const std::vector<Case> cases{
        {"held past the time-out", {}, true, true},
        {"dropped", dropped(), false, true},
        {"502", {.status = 502}, false, true},
        {"503", {.status = 503}, false, true},
        {"504", {.status = 504}, false, true},
        {"not json", {.status = 200, .body = "<html>busy</html>"}, false, true},
        {"not an object", {.status = 200, .body = "[1]"}, false, true},
        {"no result", {.status = 200, .body = R"({"jsonrpc":"2.0","id":1})"}, false, true},
        {"500", {.status = 500}, false, false},
        {"429", {.status = 429}, false, false},
        {"rate limited", rpcError(-32005, "limit exceeded"), false, false},
        {"refused", rpcError(-32000, "insufficient funds"), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearLog();
        server.on("POST", "/a", [&held, c](const FakeHttpServer::Request&) {
            if (c.hold) held.pass();
            return c.reply;
        });
        // Only the held case waits on the gate; "/none" matches no URL, so other cases never wait.
        EvmRpcClient rpc({url("/a"), closed}, std::make_shared<InOrderClient>(held, c.hold ? "/a" : "/none"), clock,
                         150ms);
        std::vector<submission::Answer> answers;
        rpc.submitRawTransaction(Bytes{0x02}, "0x00", answers);
        ASSERT_FALSE(answers.empty());
        const auto has = [&](submission::Verdict verdict) {
            return std::any_of(answers.begin(), answers.end(), [&](const auto& a) { return a.verdict == verdict; });
        };
        EXPECT_EQ(has(submission::Verdict::mayHaveArrived), c.mayHaveArrived);
        EXPECT_EQ(answers.front().verdict,
                  c.mayHaveArrived ? submission::Verdict::mayHaveArrived : submission::Verdict::refused);
        // A node's verdict ends the broadcast; otherwise the closed endpoint is tried too.
        EXPECT_EQ(answers.back().verdict, c.refused ? submission::Verdict::refused : submission::Verdict::notSent);
    }
    // Only endpoints that refused the connection: it reached none.
    EvmRpcClient unreachable({closed, closed}, defaultHttpClient(), clock);
    std::vector<submission::Answer> answers;
    unreachable.submitRawTransaction(Bytes{0x02}, "0x00", answers);
    // Two refusing endpoints with two tries each give four answers, all notSent.
    EXPECT_EQ(answers.size(), 4u);
    for (const auto& answer : answers) EXPECT_EQ(answer.verdict, submission::Verdict::notSent);
    // Opens the gate so any handler still held from the time-out case can finish.
    held.open();
}

// checkFirstEndpoint asks the first endpoint for its chain ID once and caches the answer in the
// shared EndpointChains by URL. A matching chain serves; another chain is skipped, and
// firstEndpointRefusal says why.
TEST_F(EvmRpcClientTest, TheUsersEndpointServesOnlyOnceItNamesTheNetworksChain)
{
    // 0x14a34 is 84532, the chain ID named in the refusal below; "/silent" answers the chain-ID
    // method with method-not-found.
    std::map<std::string, std::string> chainOf{{"/base-sepolia", "0x14a34"}, {"/mainnet", "0x1"}, {"/silent", ""}};
    for (const auto& entry : chainOf)
        server.on("POST", entry.first, [chain = entry.second](const FakeHttpServer::Request& r) {
            if (methodOf(r) != "eth_chainId") return rpcResult(r, "0x56bc75e2d63100000"); // 100 of the coin
            return chain.empty() ? rpcError(-32601, "method not found") : rpcResult(r, chain);
        });
    server.on("POST", "/builtin", [](const FakeHttpServer::Request& r) { return rpcResult(r, "0x1"); });
    // The cache is shared by every client that checked() builds, so a cached answer carries over
    // to the next client.
    auto chains = std::make_shared<EndpointChains>();
    auto calls = [&](const std::string& path, const std::string& method) {
        std::size_t n = 0;
        for (const auto& r : server.received())
            if (r.path == path && methodOf(r) == method) ++n;
        return n;
    };
    const auto checked = [&](const std::string& path) {
        auto rpc = client({path, "/builtin"});
        // The check passes chain 1 and the network name that the refusal message uses.
        rpc->checkFirstEndpoint({1, "Ethereum", chains});
        const BigUInt balance = rpc->balance("0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
        return std::make_pair(balance, rpc->firstEndpointRefusal());
    };

    // Another chain's node: passed over, the built-in endpoint answers, and the refresh says why.
    for (int run = 0; run < 2; ++run) {
        const auto [balance, refusal] = checked("/base-sepolia");
        EXPECT_EQ(balance, 1);
        EXPECT_EQ(refusal, "The custom endpoint serves another chain (chain ID 84532), not Ethereum.");
    }
    EXPECT_EQ(calls("/base-sepolia", "eth_chainId"), 1u); // asked once for its URL
    EXPECT_EQ(calls("/base-sepolia", "eth_getBalance"), 0u);

    // The network's own chain: it serves, asked once.
    for (int run = 0; run < 2; ++run) {
        const auto [balance, refusal] = checked("/mainnet");
        EXPECT_EQ(balance, BigUInt(100) * bigint::pow10(18));
        EXPECT_EQ(refusal, std::nullopt);
    }
    EXPECT_EQ(calls("/mainnet", "eth_chainId"), 1u);

    // One that will not say is taken at its word, asked again by the next client.
    for (int run = 0; run < 2; ++run) {
        const auto [balance, refusal] = checked("/silent");
        EXPECT_EQ(balance, BigUInt(100) * bigint::pow10(18));
        EXPECT_EQ(refusal, std::nullopt);
    }
    // Method-not-found is not cached: each new client asks again, and the endpoint is used.
    EXPECT_EQ(calls("/silent", "eth_chainId"), 2u);

    // One that does not answer is not used this time, and asked again the next.
    fail("/down", {.status = 503});
    for (int run = 0; run < 2; ++run) {
        const auto [balance, refusal] = checked("/down");
        EXPECT_EQ(balance, 1);
        EXPECT_EQ(refusal, std::nullopt);
    }
    // One chain-ID request per client and no retry; the failing endpoint is skipped for that
    // client and its balance is never asked.
    EXPECT_EQ(calls("/down", "eth_chainId"), 2u);
    EXPECT_EQ(calls("/down", "eth_getBalance"), 0u);

    // Without the check the first endpoint is used as it is.
    auto plain = client({"/base-sepolia", "/builtin"});
    EXPECT_EQ(plain->balance("0x9858EfFD232B4033E47d90003D41EC34EcaEda94"), BigUInt(100) * bigint::pow10(18));
}

} // namespace
} // namespace tarnwell
