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
    client.getWalletInformation(withPlusAndSlash, {});
    EXPECT_EQ(client.jettonWallet(withPlusAndSlash, "a&b=c", {}), std::nullopt);

    const auto log = server.received();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].params, (std::map<std::string, std::string>{{"address", withPlusAndSlash}}));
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
        ASSERT_TRUE(entry) << c.wallets;
        EXPECT_EQ(entry->address, c.address) << c.wallets;
        EXPECT_EQ(entry->balance, c.balance) << c.wallets;
    }
}
