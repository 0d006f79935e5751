/*
 * Tests the Toncenter HTTP client against a local fake server, and the request spacing it uses,
 * timed by a fake clock. The fixture queues canned JSON replies, points the client at the server's
 * "/net" prefix, then reads the server's log of requests to check paths and query values. The
 * spacing test wraps the real HTTP client so that each answer moves the fake clock forward, then
 * checks the sleeps RequestSpacing asked for and the total time passed.
 */
#include "Chains/TON/ToncenterClient.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeHttpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tarnwell;
using tarnwell::testing::FakeHttpServer;

namespace {

class ToncenterClientTest : public ::testing::Test {
protected:
    FakeHttpServer server;
    std::shared_ptr<tarnwell::testing::FakeClock> clock = std::make_shared<tarnwell::testing::FakeClock>();
    ton::ToncenterClient client{defaultHttpClient(),
                                std::make_shared<ton::RequestSpacing>(clock, ton::ToncenterClient::requestSpacing),
                                server.baseUrl() + "/net"};

    // Wraps a JSON body in an otherwise default reply.
    static FakeHttpServer::Reply json(const nlohmann::json& body)
    {
        FakeHttpServer::Reply reply;
        reply.body = body.dump();
        return reply;
    }
};

// Standard-alphabet addresses carry "+" and "/"; the server must read them unchanged.
constexpr const char* withPlusAndSlash = "EQCx+E6mUtQJ/KFnG";

} // namespace

TEST_F(ToncenterClientTest, AddressesGoAsWholeQueryValues)
{
    server.enqueue("GET", "/net/api/v2/getWalletInformation",
                   json({{"ok", true}, {"result", nlohmann::json::object()}}));
    server.enqueue("GET", "/net/api/v3/jetton/wallets", json({{"jetton_wallets", nlohmann::json::array()}}));
    // "&" and "=" in the jetton value, like "+" and "/" in the address, must reach the server
    // inside one value, not split it into more parameters.
    client.getWalletInformation(withPlusAndSlash, {});
    // An empty jetton_wallets list gives no entry.
    EXPECT_EQ(client.jettonWallet(withPlusAndSlash, "a&b=c", {}), std::nullopt);

    const auto log = server.received();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].params, (std::map<std::string, std::string>{{"address", withPlusAndSlash}}));
    // jettonWallet also sends limit=1.
    EXPECT_EQ(log[1].params, (std::map<std::string, std::string>{
                                 {"owner_address", withPlusAndSlash}, {"jetton_address", "a&b=c"}, {"limit", "1"}}));
}

TEST_F(ToncenterClientTest, JettonWalletEntryReadsOnlyTheFirstEntrysTexts)
{
    struct Case {
        const char* wallets;
        std::optional<std::string> address;
        std::uint64_t balance;
    };
    // Only the first entry counts; an address is kept only when it is a string, and a balance only
    // when it is a string of a whole number within 64 bits, so 2^64, "1.5" and the number 7 give
    // 0; an entry that is not an object still gives an entry with neither.
    const Case cases[] = {
        {R"([{"address":"A","balance":"25"},{"address":"B","balance":"9"}])", "A", 25},
        {R"([{"balance":"7"}])", std::nullopt, 7},
        {R"([{"address":5,"balance":7}])", std::nullopt, 0},
        {R"([{"address":"A","balance":"18446744073709551616"}])", "A", 0},
        {R"([{"address":"A","balance":"1.5"}])", "A", 0},
        {R"(["A"])", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        server.enqueue("GET", "/net/api/v3/jetton/wallets",
                       json({{"jetton_wallets", nlohmann::json::parse(c.wallets)}}));
        const auto entry = client.jettonWallet("owner", "master", {});
        // Any non-empty list gives an entry, even when none of its fields could be read.
        ASSERT_TRUE(entry) << c.wallets;
        EXPECT_EQ(entry->address, c.address) << c.wallets;
        EXPECT_EQ(entry->balance, c.balance) << c.wallets;
    }
}

namespace {

// The real client, with each answer taking `duration` on the fake clock.
class SlowAnswers : public HttpClient {
public:
    SlowAnswers(std::shared_ptr<tarnwell::testing::FakeClock> clock, std::chrono::milliseconds duration)
        : clock_(std::move(clock)), duration_(duration)
    {
    }
    // Sends for real, then moves the fake clock forward, so each answer arrives duration after its
    // request left.
    HttpResponse send(const HttpRequest& request, std::stop_token stop) override
    {
        HttpResponse response = inner_->send(request, stop);
        clock_->advance(duration_);
        return response;
    }

private:
    std::shared_ptr<HttpClient> inner_ = defaultHttpClient();
    std::shared_ptr<tarnwell::testing::FakeClock> clock_;
    std::chrono::milliseconds duration_;
};

} // namespace

TEST(RequestSpacing, TheNextRequestWaitsAWholeSpacingFromThePreviousOnesEnd)
{
    using std::chrono::milliseconds;
    const milliseconds spacing = ton::ToncenterClient::requestSpacing;
    // However long an answer takes, the next request starts a whole spacing after it arrived.
    for (const milliseconds answerTakes : {milliseconds(0), spacing / 2, spacing * 2}) {
        SCOPED_TRACE(answerTakes.count());
        FakeHttpServer server;
        server.enqueue("GET", "/a", FakeHttpServer::Reply{});
        server.enqueue("GET", "/b", FakeHttpServer::Reply{});
        auto clock = std::make_shared<tarnwell::testing::FakeClock>();
        SlowAnswers http(clock, answerTakes);
        ton::RequestSpacing shared(clock, spacing);
        HttpRequest request;
        request.method = "GET";
        request.url = server.baseUrl() + "/a";
        const auto start = clock->now();
        shared.send(http, request, {});
        request.url = server.baseUrl() + "/b";
        shared.send(http, request, {});

        // Only the second request waits, always one whole spacing: with answers of two spacings,
        // the first ends at 2, the wait adds 1 and the second answer 2, so 5 spacings pass in all.
        const std::vector<std::chrono::steady_clock::duration> slept = {spacing};
        EXPECT_EQ(clock->sleeps(), slept);
        EXPECT_EQ(clock->now() - start, answerTakes + spacing + answerTakes);
        EXPECT_EQ(server.received().size(), 2u);
    }
}
