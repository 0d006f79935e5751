/*
 * Tests BalanceService::fetch against a ScriptedNode on a fake HTTP server. fetch first asks
 * eth_getBalance for the native balance, then makes one eth_call per token of the network's table,
 * in table order. A failing call fails the whole fetch and no later token is asked. The tests
 * check the decoded amounts, the exact sequence and parameters of requests, and the error that
 * each failure becomes.
 */
#include "Services/BalanceService.h"

#include "Chains/Ethereum/Token.h"
#include "Models/WalletError.h"
#include "Services/Evm/RpcTestSupport.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

using testing::FakeClock;
using testing::FakeHttpServer;
using testing::ScriptedNode;
using Json = nlohmann::json;

constexpr const char* wallet = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";

class BalanceServiceTest : public ::testing::Test {
protected:
    // Each call builds a client on the one node URL with a fresh fake clock.
    EvmRpcClient rpc() { return EvmRpcClient({node.url()}, defaultHttpClient(), std::make_shared<FakeClock>()); }
    // eth_call answers by contract address (lower case).
    void tokenAnswers(std::map<std::string, Json> byContract)
    {
        // Contract addresses are sent in mixed case, so "to" is lower-cased before the lookup. A
        // contract with no entry gets an execution-reverted error with code 3.
        node.on("eth_call", [byContract](const FakeHttpServer::Request& r, const Json& params) {
            std::string to = params[0]["to"];
            for (auto& c : to) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const auto it = byContract.find(to);
            if (it == byContract.end()) return testing::rpcError(3, "execution reverted");
            return testing::rpcResult(r, it->second);
        });
    }
    FakeHttpServer server;
    ScriptedNode node{server};
};

TEST_F(BalanceServiceTest, NativeThenEachTokenInTableOrder)
{
    // 0xde0b6b3a7640000 is 10^18 wei, the ethWei expected below.
    node.result("eth_getBalance", "0xde0b6b3a7640000");
    std::map<std::string, Json> answers;
    for (const Token& t : Token::available(EvmNetwork::baseMainnet)) {
        std::string a = *t.address(EvmNetwork::baseMainnet);
        for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // An empty "0x" result reads as zero units of the token.
        answers[a] = "0x";
    }
    // 0xf4240 is 1,000,000, the USDC units expected below.
    answers["0x833589fcd6edb6e08f4c7c32d4f71b54bda02913"] =
        "0x00000000000000000000000000000000000000000000000000000000000f4240";
    answers["0xfde4c96c8593536e31f229ea8f37b2ada2699bb2"] = "0xnot-hex";
    tokenAnswers(answers);
    auto client = rpc();
    const Balances b = BalanceService::fetch(wallet, EvmNetwork::baseMainnet, client);
    EXPECT_EQ(b.ethWei, bigint::pow10(18));
    EXPECT_EQ(b.tokenUnits,
              (std::map<std::string, BigUInt>{{"USDC", 1'000'000}, {"USDT", 0}, {"DAI", 0}, {"USDS", 0}, {"EURC", 0}}));
    // The native balance is asked first, then one eth_call per token, five in all.
    EXPECT_EQ(node.methods(),
              (std::vector<std::string>{"eth_getBalance", "eth_call", "eth_call", "eth_call", "eth_call", "eth_call"}));
    EXPECT_EQ(node.paramsOf("eth_getBalance")[0], Json::array({wallet, "latest"}));
    const auto first = node.paramsOf("eth_call")[0];
    EXPECT_EQ(first[0]["to"], "0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913");
    // Call data is a four-byte prefix followed by the wallet address in lower case, left-padded
    // with zeros to 32 bytes.
    EXPECT_EQ(first[0]["data"], "0x70a082310000000000000000000000009858effd232b4033e47d90003d41ec34ecaeda94");
    EXPECT_EQ(first[1], "latest");
}

// A number where hex text is expected fails the fetch; what() puts a network-error prefix before
// the message.
TEST_F(BalanceServiceTest, NonTextTokenAnswerFailsTheFetch)
{
    node.result("eth_getBalance", "0x1");
    tokenAnswers({{"0x036cbd53842c5426634e7929541ec2318f3dcf7e", 5}});
    auto client = rpc();
    try {
        BalanceService::fetch(wallet, EvmNetwork::baseSepolia, client);
        FAIL() << "no error";
    } catch (const WalletError& e) {
        EXPECT_STREQ(e.what(), "Network error: Unexpected result for eth_call.");
    }
}

TEST_F(BalanceServiceTest, ALaterTokenFailureFailsTheWholeFetch)
{
    node.result("eth_getBalance", "0x1");
    tokenAnswers({{"0x2a22f9c3b484c3629090feed35f17ff8f88f76f0", "0x1"}}); // USDC.e on Gnosis; USDT missing
    auto client = rpc();
    try {
        BalanceService::fetch(wallet, EvmNetwork::gnosis, client);
        FAIL() << "no error";
    } catch (const WalletError& e) {
        // text() is the node's own message, without the prefix that what() adds.
        EXPECT_EQ(e.text(), "execution reverted");
    }
    // The balance, the first token and the failing second: no token after the failure is asked.
    EXPECT_EQ(node.methods().size(), 3u);
}

TEST_F(BalanceServiceTest, NativeFailureStopsAtOnce)
{
    node.error("eth_getBalance", -32000, "header not found");
    auto client = rpc();
    EXPECT_THROW(BalanceService::fetch(wallet, EvmNetwork::ethereum, client), WalletError);
    // Only the balance request was made.
    EXPECT_EQ(node.methods().size(), 1u);
}

TEST_F(BalanceServiceTest, AnAddressThatIsNotTwentyBytesGetsNoTokenEntries)
{
    node.result("eth_getBalance", "0x0");
    auto client = rpc();
    // An address that is not 20 bytes gets no token calls and an empty map, though its native
    // balance is still fetched.
    const Balances b = BalanceService::fetch("0x1234", EvmNetwork::baseMainnet, client);
    EXPECT_EQ(b.ethWei, 0);
    EXPECT_TRUE(b.tokenUnits.empty());
    EXPECT_EQ(node.methods().size(), 1u);
}

} // namespace
} // namespace tarnwell
