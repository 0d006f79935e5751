/*
 * Runs sol::RpcClient against a local fake JSON-RPC server. Each reply is registered by path and
 * method name, and each request is recorded for inspection. One test checks that every method
 * sends a compact body with increasing ids and the confirmed commitment. Others check that account
 * info is decoded, that a node's error code and message are carried through, and that HTTP
 * statuses and malformed or out-of-range answers become typed SolanaErrors. Failures to connect
 * are passed through as transport errors instead.
 */
#include "Chains/Solana/RpcClient.h"
#include "Chains/Solana/SolanaError.h"
#include "Platform/Http.h"
#include "fakes/FakeSolanaRpc.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using nlohmann::json;
using tarnwell::testing::FakeHttpServer;
using tarnwell::testing::FakeSolanaRpc;

namespace {

// This base58 address is the account every call asks about. The blockhash reply also reuses it, so
// it can be compared with the parsed key.
const std::string wallet = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";

// node is declared before client, so its URL is ready when client is built, since members start in
// declaration order.
class SolanaRpcClient : public ::testing::Test {
protected:
    FakeSolanaRpc node;
    sol::RpcClient client{defaultHttpClient(), node.url("/rpc")};
    sol::PublicKey account = sol::PublicKey::parse(wallet);

    // Fails the test unless exactly one request was made. With no request it returns an empty body
    // so the test can go on.
    std::string onlyBody()
    {
        auto calls = node.calls();
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? "" : calls[0].body;
    }
};

// Fails if f throws nothing. Otherwise the kind and the exact what() text must match. Exceptions
// of any other type escape and fail the test.
template <class F>
void expectSolanaError(F&& f, sol::SolanaError::Kind kind, const std::string& message)
{
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const sol::SolanaError& error) {
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(std::string(error.what()), message);
    }
}

// One message is shared by every case where the answer is present but cannot be used.
const std::string unreadable = "The Solana node sent an answer that could not be read.";

} // namespace

TEST_F(SolanaRpcClient, RequestBodiesAreCompactJsonRpcWithConfirmedCommitment)
{
    // withContext wraps the value in the context envelope that these methods read their value
    // from.
    node.result("/rpc", "getBalance", FakeSolanaRpc::withContext(1500000000));
    node.result("/rpc", "getTokenAccountBalance",
                FakeSolanaRpc::withContext({{"amount", "2500000"}, {"decimals", 6}, {"uiAmountString", "2.5"}}));
    node.result("/rpc", "getAccountInfo", FakeSolanaRpc::withContext(nullptr));
    node.result("/rpc", "getMinimumBalanceForRentExemption", 2039280);
    node.result("/rpc", "getLatestBlockhash",
                FakeSolanaRpc::withContext({{"blockhash", wallet}, {"lastValidBlockHeight", 99}}));
    node.result("/rpc", "sendTransaction", "sig");

    EXPECT_EQ(client.getBalance(account), 1500000000u);
    EXPECT_EQ(client.getTokenAccountBalance(account), "2500000");
    // A null value means no such account, which comes back as an empty result instead of an error.
    EXPECT_FALSE(client.getAccountInfo(account));
    // With false the request carries a zero-length dataSlice (body id 4), so the node returns the
    // account without its data.
    EXPECT_FALSE(client.getAccountInfo(account, false));
    EXPECT_EQ(client.getMinimumBalanceForRentExemption(165), 2039280u);
    sol::LatestBlockhash latest = client.getLatestBlockhash();
    // The blockhash string is parsed into a key, so it matches the wallet key it was copied from.
    EXPECT_EQ(latest.blockhash, account);
    EXPECT_EQ(latest.lastValidBlockHeight, 99u);
    EXPECT_EQ(client.sendTransaction(Bytes{1, 2, 3}), "sig");

    // Ids run from 1 in call order. Object keys appear in sorted order, with no spaces. Bytes 1,
    // 2, 3 are sent as the base64 "AQID".
    std::vector<std::string> expected = {
        R"({"id":1,"jsonrpc":"2.0","method":"getBalance","params":[")" + wallet + R"(",{"commitment":"confirmed"}]})",
        R"({"id":2,"jsonrpc":"2.0","method":"getTokenAccountBalance","params":[")" + wallet
            + R"(",{"commitment":"confirmed"}]})",
        R"({"id":3,"jsonrpc":"2.0","method":"getAccountInfo","params":[")" + wallet
            + R"(",{"commitment":"confirmed","encoding":"base64"}]})",
        R"({"id":4,"jsonrpc":"2.0","method":"getAccountInfo","params":[")" + wallet
            + R"(",{"commitment":"confirmed","dataSlice":{"length":0,"offset":0},"encoding":"base64"}]})",
        R"({"id":5,"jsonrpc":"2.0","method":"getMinimumBalanceForRentExemption","params":[165,{"commitment":"confirmed"}]})",
        R"({"id":6,"jsonrpc":"2.0","method":"getLatestBlockhash","params":[{"commitment":"confirmed"}]})",
        R"({"id":7,"jsonrpc":"2.0","method":"sendTransaction","params":["AQID",{"encoding":"base64","preflightCommitment":"confirmed"}]})",
    };
    auto calls = node.calls();
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].body, expected[i]);
        EXPECT_EQ(calls[i].contentType, "application/json");
        EXPECT_EQ(calls[i].path, "/rpc");
    }
}

TEST_F(SolanaRpcClient, ReadsAnExistingAccount)
{
    // Token account data holding 7 tokens, with all-1 and all-2 keys. No lamports are passed, so
    // the 2039280 checked below comes from accountValue itself.
    Bytes data = FakeSolanaRpc::tokenAccountData(Bytes(32, 1), Bytes(32, 2), 7);
    node.result(
        "/rpc", "getAccountInfo",
        FakeSolanaRpc::withContext(FakeSolanaRpc::accountValue("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", data)));
    auto info = client.getAccountInfo(account);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->owner.toBase58(), "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA");
    EXPECT_EQ(info->data, data);
    EXPECT_EQ(info->lamports, 2039280u);
    EXPECT_FALSE(info->executable);
}

TEST_F(SolanaRpcClient, NodeErrorsCarryTheirMessage)
{
    // The node's numeric code is kept in code(), and its message becomes what() unchanged.
    node.error("/rpc", "sendTransaction", -32002, "Transaction simulation failed: Blockhash not found");
    try {
        client.sendTransaction(Bytes{1});
        ADD_FAILURE();
    } catch (const sol::SolanaError& error) {
        EXPECT_EQ(error.kind(), sol::SolanaError::Kind::rpc);
        EXPECT_EQ(error.code(), -32002);
        EXPECT_STREQ(error.what(), "Transaction simulation failed: Blockhash not found");
    }
    // An error body on an error status still names the node's reason.
    node.reply(
        "/rpc", "getBalance",
        {429,
         R"({"jsonrpc":"2.0","id":1,"error":{"code":429,"message":"Too many requests for a specific RPC call"}})"});
    expectSolanaError([&] { client.getBalance(account); }, sol::SolanaError::Kind::rpc,
                      "Too many requests for a specific RPC call");
    // An error object with no message falls back to a generic text, and the kind is still rpc.
    node.reply("/rpc", "getBalance", {200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000}})"});
    expectSolanaError([&] { client.getBalance(account); }, sol::SolanaError::Kind::rpc,
                      "The Solana node returned an error.");
}

TEST_F(SolanaRpcClient, HostileOrBrokenAnswersAreRefused)
{
    struct Row {
        const char* what;
        std::string method;
        FakeHttpServer::Reply reply;
        sol::SolanaError::Kind kind;
        std::string message;
    };
    const auto invalid = sol::SolanaError::Kind::invalidResponse;
    // Only the 503 row is an HTTP failure, and its message includes the status. The rest are read
    // as invalidResponse: a body that is not an object, no result, balances that are negative,
    // fractional, over 64 bits or given as text, a token amount that is not a string, an owner
    // using characters outside base58, data that is not base64, an encoding other than base64, a
    // blockhash too short for a key, and a null signature.
    std::vector<Row> rows = {
        {"status",
         "getBalance",
         {503, "Service Unavailable", "text/plain"},
         sol::SolanaError::Kind::httpStatus,
         "The Solana node answered with HTTP status 503."},
        {"not json", "getBalance", {200, "<html>"}, invalid, unreadable},
        {"empty", "getBalance", {200, ""}, invalid, unreadable},
        {"array", "getBalance", {200, "[1]"}, invalid, unreadable},
        {"no result", "getBalance", {200, R"({"jsonrpc":"2.0","id":1})"}, invalid, unreadable},
        {"negative", "getBalance", {200, R"({"result":{"value":-1}})"}, invalid, unreadable},
        {"fraction", "getBalance", {200, R"({"result":{"value":1.5}})"}, invalid, unreadable},
        {"over 64 bits", "getBalance", {200, R"({"result":{"value":18446744073709551616}})"}, invalid, unreadable},
        {"text", "getBalance", {200, R"({"result":{"value":"5"}})"}, invalid, unreadable},
        {"amount number", "getTokenAccountBalance", {200, R"({"result":{"value":{"amount":5}}})"}, invalid, unreadable},
        {"no value", "getTokenAccountBalance", {200, R"({"result":{}})"}, invalid, unreadable},
        {"owner",
         "getAccountInfo",
         {200, R"({"result":{"value":{"lamports":1,"owner":"0OIl","executable":false,"data":["","base64"]}}})"},
         invalid,
         unreadable},
        {"data",
         "getAccountInfo",
         {200,
          R"({"result":{"value":{"lamports":1,"owner":"11111111111111111111111111111111","executable":false,"data":["%%%","base64"]}}})"},
         invalid,
         unreadable},
        {"encoding",
         "getAccountInfo",
         {200,
          R"({"result":{"value":{"lamports":1,"owner":"11111111111111111111111111111111","executable":false,"data":["","base58"]}}})"},
         invalid,
         unreadable},
        {"blockhash",
         "getLatestBlockhash",
         {200, R"({"result":{"value":{"blockhash":"abc","lastValidBlockHeight":1}}})"},
         invalid,
         unreadable},
        {"signature", "sendTransaction", {200, R"({"result":null})"}, invalid, unreadable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row replaces the reply for its method, so earlier rows do not affect later ones.
        node.reply("/rpc", row.method, row.reply);
        expectSolanaError(
            [&] {
                // The row's method name decides which client call runs.
                if (row.method == "getBalance")
                    client.getBalance(account);
                else if (row.method == "getTokenAccountBalance")
                    client.getTokenAccountBalance(account);
                else if (row.method == "getAccountInfo")
                    client.getAccountInfo(account);
                else if (row.method == "getLatestBlockhash")
                    client.getLatestBlockhash();
                else
                    client.sendTransaction(Bytes{1});
            },
            row.kind, row.message);
    }
}

TEST(SolanaRpcClientTransport, UnreachableNodesPassTheTransportErrorThrough)
{
    std::string url;
    {
        // The server stops at the end of this block, so the saved URL points at a port with
        // nothing listening.
        FakeHttpServer gone;
        url = gone.baseUrl();
    }
    sol::RpcClient client(defaultHttpClient(), url);
    // The connection failure reaches the caller as HttpTransportError, not wrapped in a
    // SolanaError.
    EXPECT_THROW(client.getBalance(sol::PublicKey()), HttpTransportError);
}
