/*
 * Tests TronService::send against the fake server. Each send fetches the latest block with
 * getnowblock, builds and signs a TRX or USDT transfer that references that block, and posts it
 * once to broadcasttransaction. Broadcast bodies are checked field by field and rebuilt by the
 * tronweb oracle, which must reproduce the raw bytes, the id and the signer. When the broadcast's
 * answer is lost or unusable, the service looks the transaction up by its id through the pending
 * and by-id queries, then either returns the id or throws SendOutcomeUnknown. Prepared sends come
 * from the trx and usdt helpers and must match the network the service is currently on.
 */
#include "Models/SendOutcomeUnknown.h"
#include "Platform/Base64.h"
#include "TronServiceFixture.h"
#include "Utils/Hex.h"
#include "fakes/Gate.h"
#include "fakes/SendEnding.h"
#include "fakes/ShortTimeoutHttpClient.h"
#include "fakes/TestnetAnswers.h"
#include "fakes/UntrustedHttpsServer.h"
#include "interop/tron/TronWebOracle.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace tarnwell::testing {
namespace {

using Network = tron::Network;
using Kind = WalletError::Kind;
using Prepared = TronService::PreparedTronSend;
using namespace std::chrono_literals;

// Nile paths for the send flow: the reference block, the one-shot broadcast, and the two look-ups
// used when the broadcast's answer goes missing.
constexpr const char* nowBlock = "/nile/wallet/getnowblock";
constexpr const char* broadcast = "/nile/wallet/broadcasttransaction";
constexpr const char* byId = "/nile/wallet/gettransactionbyid";
constexpr const char* pending = "/nile/wallet/gettransactionfrompending";

// A reviewed TRX send of 1,500,000 sun to otherAddress, carrying the fresh-account fee the
// estimate tests produce. The network defaults to Nile, which the service must still be on when it
// sends.
Prepared trx(std::uint64_t sun = 1'500'000, Network network = Network::nile)
{
    return Prepared{otherAddress, sun, false, 1'100'000, network};
}
// A reviewed USDT send. The default 2,500,000 units and the 27,349,700 fee match the estimate for
// 64,285 energy.
Prepared usdt(std::uint64_t units = 2'500'000, Network network = Network::nile)
{
    return Prepared{otherAddress, units, true, 27'349'700, network};
}

class TronSendTest : public TronServiceTest {
protected:
    void SetUp() override { configured(); }

    // The node accepts and echoes the id, as it does.
    void nodeAccepts()
    {
        // The reference block is queued first, because getnowblock is the first request a send
        // makes.
        server.enqueue("POST", nowBlock, jsonReply(tronNileBlock()));
        nile.acceptBroadcasts();
    }

    // Returns the parsed body of the first broadcast recorded. If nothing was broadcast, it
    // records a test failure and returns null JSON.
    nlohmann::json broadcastBody() const
    {
        for (const auto& request : server.received())
            if (request.path == broadcast) return nlohmann::json::parse(request.body);
        ADD_FAILURE() << "nothing was broadcast";
        return {};
    }

    // Counts broadcasts by path suffix, so broadcasts on mainnet count as well.
    std::size_t broadcasts() const
    {
        std::size_t n = 0;
        for (const auto& request : server.received()) n += request.path.ends_with("/wallet/broadcasttransaction");
        return n;
    }

    // tronweb rebuilds the raw bytes from the JSON alone and recovers the signer.
    static void expectTronwebAgrees(const nlohmann::json& body)
    {
        // When the oracle cannot run here, the test fails and shows why instead of passing without
        // a check.
        const std::string missing = tronweb::unavailableReason();
        ASSERT_TRUE(missing.empty()) << missing;
        std::string error;
        const auto rebuilt = tronweb::check(body, error);
        ASSERT_TRUE(rebuilt) << error;
        EXPECT_EQ(rebuilt->rawDataHex, body.at("raw_data_hex"));
        EXPECT_EQ(rebuilt->txID, body.at("txID"));
        // Exactly one signer is recovered, and it is testAddress.
        EXPECT_EQ(rebuilt->signers, std::vector<std::string>{testAddress});
    }
};

TEST_F(TronSendTest, TrxSendIsBuiltSignedAndBroadcast)
{
    nodeAccepts();
    const std::string id = service.send(trx(), testPhrase);

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, nowBlock);
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    // getnowblock takes an empty object as its body.
    EXPECT_EQ(requests[0].body, "{}");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, broadcast);
    EXPECT_EQ(requests[1].header("content-type"), "application/json");

    const auto body = broadcastBody();
    // The returned id is 64 characters and equals the txID in the broadcast body.
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id, body.at("txID"));
    const auto& raw = body.at("raw_data");
    // The reference fields and the timestamp come from tronNileBlock(). Expiration is 600,000 ms
    // later: 1,777,445,307,000 + 600,000 = 1,777,445,907,000.
    EXPECT_EQ(raw.at("ref_block_bytes"), "266b");
    EXPECT_EQ(raw.at("ref_block_hash"), "f6b6d392f654dc2e");
    EXPECT_EQ(raw.at("timestamp"), 1777445307000);
    EXPECT_EQ(raw.at("expiration"), 1777445907000);
    // A plain TRX transfer carries no fee_limit.
    EXPECT_FALSE(raw.contains("fee_limit"));
    const auto& contract = raw.at("contract").at(0);
    EXPECT_EQ(contract.at("type"), "TransferContract");
    EXPECT_EQ(contract.at("parameter").at("value").at("amount"), 1500000);
    EXPECT_EQ(contract.at("parameter").at("value").at("owner_address"), *TronService::base58ToHex(testAddress));
    EXPECT_EQ(contract.at("parameter").at("value").at("to_address"), *TronService::base58ToHex(otherAddress));
    EXPECT_EQ(body.at("signature").size(), 1u);
    // One signature, 130 characters long.
    EXPECT_EQ(body.at("signature").at(0).get<std::string>().size(), 130u);
    expectTronwebAgrees(body);
}

TEST_F(TronSendTest, UsdtSendCallsTheReviewedNetworksContract)
{
    nodeAccepts();
    const std::string id = service.send(usdt(), testPhrase);
    const auto body = broadcastBody();
    EXPECT_EQ(id, body.at("txID"));
    const auto& raw = body.at("raw_data");
    // A contract call carries a fee_limit of 100,000,000 sun.
    EXPECT_EQ(raw.at("fee_limit"), 100000000);
    const auto& contract = raw.at("contract").at(0);
    EXPECT_EQ(contract.at("type"), "TriggerSmartContract");
    const auto& value = contract.at("parameter").at("value");
    EXPECT_EQ(value.at("contract_address"), *TronService::base58ToHex("TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf"));
    EXPECT_EQ(value.at("owner_address"), *TronService::base58ToHex(testAddress));
    // No TRX moves with a token transfer, so call_value is left out.
    EXPECT_FALSE(value.contains("call_value"));
    // transfer(address,uint256) with the recipient's 20-byte id and the amount as a 32-byte word.
    EXPECT_EQ(value.at("data"), "a9059cbb" + std::string(24, '0') + "7e5f4552091a69125d5dfcb7b8c2659029395bdf"
                                    + std::string(58, '0') + "2625a0");
    expectTronwebAgrees(body);
}

TEST_F(TronSendTest, MainnetUsdtSendGoesToMainnet)
{
    service.switchNetwork(Network::mainnet);
    // The same block shape serves as the mainnet reference. What counts here is that both requests
    // go to /main and the mainnet contract is called.
    server.enqueue("POST", "/main/wallet/getnowblock", jsonReply(tronNileBlock()));
    server.enqueue("POST", "/main/wallet/broadcasttransaction", jsonReply({{"result", true}}));
    service.send(usdt(1, Network::mainnet), testPhrase);
    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 2u);
    const auto body = nlohmann::json::parse(requests[1].body);
    EXPECT_EQ(body.at("raw_data").at("contract").at(0).at("parameter").at("value").at("contract_address"),
              *TronService::base58ToHex("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t"));
    expectTronwebAgrees(body);
}

TEST_F(TronSendTest, ExpirationIsTenMinutesAfterTheBlock)
{
    auto block = tronNileBlock();
    // Expiration is 1,700,000,000,000 + 600,000 = 1,700,000,600,000, and the timestamp copies the
    // block's own.
    block["block_header"]["raw_data"]["timestamp"] = 1'700'000'000'000;
    server.enqueue("POST", nowBlock, jsonReply(block));
    server.enqueue("POST", broadcast, jsonReply({{"result", true}}));
    service.send(trx(), testPhrase);
    EXPECT_EQ(broadcastBody().at("raw_data").at("expiration"), 1'700'000'600'000);
    EXPECT_EQ(broadcastBody().at("raw_data").at("timestamp"), 1'700'000'000'000);
}

TEST_F(TronSendTest, SendNeedsAnAddressAndAValidPhrase)
{
    // A service that was never configured is refused before its phrase is looked at.
    TronService fresh(std::make_shared<CurlHttpClient>(), preferences, clock,
                      TronService::Endpoints{server.baseUrl() + "/main", server.baseUrl() + "/nile"});
    expectWalletError([&] { fresh.send(trx(), testPhrase); }, Kind::internalError, "Tron not configured.");
    // An empty phrase, three words, and twelve words that do not form a valid phrase are each
    // refused as an invalid mnemonic, without a request.
    for (const char* phrase : {"", "abandon abandon abandon",
                               "about abandon abandon abandon abandon abandon abandon "
                               "abandon abandon abandon abandon abandon"})
        expectWalletError([&] { service.send(trx(), phrase); }, Kind::invalidMnemonic);
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(TronSendTest, SendOnlyOnTheReviewedNetwork)
{
    // The prepared sends were reviewed on Nile. After a switch to mainnet, both kinds are refused
    // before any request, with the same text.
    service.switchNetwork(Network::mainnet);
    for (const Prepared& prepared : {usdt(), trx()}) {
        try {
            service.send(prepared, testPhrase);
            ADD_FAILURE() << "sent on another network";
        } catch (const WalletError& error) {
            EXPECT_EQ(error.kind(), Kind::internalError);
            EXPECT_EQ(error.text(), "The Tron network was changed after this send was reviewed. Review the send "
                                    "again on Tron.");
        }
    }
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(TronSendTest, ASwitchDuringTheSendDoesNotMoveIt)
{
    // The switch happens while the block is being fetched. The broadcast must still go to the Nile
    // path the send began on.
    server.on("POST", nowBlock, [&](const FakeHttpServer::Request&) {
        service.switchNetwork(Network::mainnet);
        return jsonReply(tronNileBlock());
    });
    server.enqueue("POST", broadcast, jsonReply({{"result", true}}));
    service.send(usdt(), testPhrase);
    EXPECT_EQ(broadcasts(), 1u);
    EXPECT_EQ(server.received().back().path, broadcast);
}

TEST_F(TronSendTest, RecipientAndAmountAreCheckedBeforeAnyRequest)
{
    Prepared bad = trx();
    bad.recipient = "TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HX";
    expectWalletError([&] { service.send(bad, testPhrase); }, Kind::invalidAddress);
    // 2^63 sun is one past the largest signed 64-bit amount, so it is refused before any request.
    expectWalletError([&] { service.send(trx(9'223'372'036'854'775'808u), testPhrase); }, Kind::internalError,
                      "This amount is too large for a Tron transfer.");
    EXPECT_EQ(server.receivedCount(), 0u);

    // The largest signed amount is still a valid transfer; a USDT amount may use all 64 bits.
    nodeAccepts();
    // 2^63 − 1 sun goes through unchanged.
    service.send(trx(9'223'372'036'854'775'807u), testPhrase);
    EXPECT_EQ(broadcastBody().at("raw_data").at("contract").at(0).at("parameter").at("value").at("amount"),
              9'223'372'036'854'775'807);
    // Only a fresh block is queued here, because the earlier nodeAccepts() still answers the
    // broadcast.
    server.clearLog();
    server.enqueue("POST", nowBlock, jsonReply(tronNileBlock()));
    // A USDT amount may use all 64 bits: its data ends in 48 zeros and 16 f's.
    service.send(usdt(18'446'744'073'709'551'615u), testPhrase);
    EXPECT_TRUE(broadcastBody()
                    .at("raw_data")
                    .at("contract")
                    .at(0)
                    .at("parameter")
                    .at("value")
                    .at("data")
                    .get<std::string>()
                    .ends_with(std::string(48, '0') + std::string(16, 'f')));
}

TEST_F(TronSendTest, IncompleteReferenceBlockStopsBeforeSigning)
{
    using Patch = std::function<void(nlohmann::json&)>;
    // Each patch breaks one field of a good block, and every one must end in the same rpc error
    // without a broadcast. The last patch picks a timestamp where adding 600,000 ms passes 2^63 −
    // 1: 9,223,372,036,854,175,808 + 600,000 = 9,223,372,036,854,775,808.
    const std::pair<const char*, Patch> patches[] = {
        {"no blockID", [](auto& b) { b.erase("blockID"); }},
        {"blockID not text", [](auto& b) { b["blockID"] = 1; }},
        {"no header", [](auto& b) { b.erase("block_header"); }},
        {"header not an object", [](auto& b) { b["block_header"] = "x"; }},
        {"no raw_data", [](auto& b) { b["block_header"].erase("raw_data"); }},
        {"number as text", [](auto& b) { b["block_header"]["raw_data"]["number"] = "66987627"; }},
        {"number fractional", [](auto& b) { b["block_header"]["raw_data"]["number"] = 1.5; }},
        {"no version", [](auto& b) { b["block_header"]["raw_data"].erase("version"); }},
        {"version beyond 32 bits", [](auto& b) { b["block_header"]["raw_data"]["version"] = 4294967296; }},
        {"no timestamp", [](auto& b) { b["block_header"]["raw_data"].erase("timestamp"); }},
        {"no parentHash", [](auto& b) { b["block_header"]["raw_data"].erase("parentHash"); }},
        {"txTrieRoot a number", [](auto& b) { b["block_header"]["raw_data"]["txTrieRoot"] = 5; }},
        {"no witness", [](auto& b) { b["block_header"]["raw_data"].erase("witness_address"); }},
        {"timestamp overflows expiry",
         [](auto& b) { b["block_header"]["raw_data"]["timestamp"] = 9'223'372'036'854'175'808; }},
    };
    for (const auto& [name, patch] : patches) {
        auto block = tronNileBlock();
        patch(block);
        server.enqueue("POST", nowBlock, jsonReply(block));
        expectWalletError([&] { service.send(trx(), testPhrase); }, Kind::rpc, "Could not fetch the reference block.");
        EXPECT_EQ(broadcasts(), 0u) << name;
    }
}

TEST_F(TronSendTest, UndecodableHeaderBytesDoNotStopTheSend)
{
    // A txTrieRoot that is not hex does not block the send. A timestamp exactly 600,000 ms below
    // the signed maximum gives an expiration of 9,223,372,036,854,775,807, the largest value that
    // fits.
    auto block = tronNileBlock();
    block["block_header"]["raw_data"]["txTrieRoot"] = "not hex";
    block["block_header"]["raw_data"]["timestamp"] = 9'223'372'036'854'175'807;
    server.enqueue("POST", nowBlock, jsonReply(block));
    server.enqueue("POST", broadcast, jsonReply({{"result", true}}));
    service.send(trx(), testPhrase);
    EXPECT_EQ(broadcasts(), 1u);
    EXPECT_EQ(broadcastBody().at("raw_data").at("expiration"), 9'223'372'036'854'775'807);
}

TEST_F(TronSendTest, ReferenceBlockUsesThePostRetries)
{
    // One 403 on getnowblock costs a single 1200 ms pause before the retry succeeds.
    server.enqueue("POST", nowBlock, jsonReply({{"Error", "rate"}}, 403));
    nodeAccepts();
    service.send(trx(), testPhrase);
    EXPECT_EQ(sleepsMs(), (std::vector<std::chrono::milliseconds>{1200ms}));

    server.clearLog();
    // Three non-JSON replies use up the retries, and the send stops before any broadcast.
    for (int i = 0; i < 3; ++i) server.enqueue("POST", nowBlock, textReply("down", 502));
    expectWalletError([&] { service.send(trx(), testPhrase); }, Kind::rpc, notJson);
    EXPECT_EQ(broadcasts(), 0u);
    EXPECT_EQ(server.receivedCount(), 3u);
}

// Hex-encodes the bytes of text, the form the node's replies use for their message field.
std::string hexText(std::string_view text) { return Hex::bare(asBytes(text)); }

TEST_F(TronSendTest, RefusalShowsTheNodesWords)
{
    const std::string words = "Contract validate error : Validate TransferContract error, balance is not sufficient.";
    struct Case {
        const char* name;
        nlohmann::json reply;
        std::string message;
    };
    // The message is decoded as hex first, so "4142" reads as "AB" even though it is also valid
    // Base64, then as Base64. If neither gives readable text, the code is used instead: this
    // covers bytes that are not text, an odd number of digits and an empty message. With no usable
    // code, or a result that is not the boolean true, the text is "Broadcast rejected."
    const Case cases[] = {
        {"hex message", {{"code", "CONTRACT_VALIDATE_ERROR"}, {"message", hexText(words)}}, words},
        {"hex wins over Base64", {{"message", "4142"}}, "AB"},
        {"Base64 message", {{"result", false}, {"message", base64::encode(asBytes("SIGERROR"))}}, "SIGERROR"},
        {"neither, code", {{"result", false}, {"code", "SIGERROR"}, {"message", "not encoded!"}}, "SIGERROR"},
        {"bytes not text, code", {{"code", "CONTRACT_VALIDATE_ERROR"}, {"message", "ff"}}, "CONTRACT_VALIDATE_ERROR"},
        {"odd digits are not hex", {{"code", "SERVER_BUSY"}, {"message", "141"}}, "SERVER_BUSY"},
        {"empty message, code", {{"code", "OTHER_ERROR"}, {"message", ""}}, "OTHER_ERROR"},
        {"code not text", {{"code", 5}}, "Broadcast rejected."},
        {"empty code", {{"result", false}, {"code", ""}, {"message", ""}}, "Broadcast rejected."},
        {"result not true", {{"result", "true"}}, "Broadcast rejected."},
        {"empty object", nlohmann::json::object(), "Broadcast rejected."},
    };
    for (const auto& c : cases) {
        server.clearLog();
        server.enqueue("POST", nowBlock, jsonReply(tronNileBlock()));
        server.enqueue("POST", broadcast, jsonReply(c.reply));
        expectWalletError([&] { service.send(trx(), testPhrase); }, Kind::rpc, c.message);
        // Each refusal comes from a single broadcast; it is not retried.
        EXPECT_EQ(broadcasts(), 1u) << c.name;
    }
}

TEST_F(TronSendTest, EveryRequestWaitsTwentySeconds)
{
    nodeAccepts();
    // Five requests in all: the block and the broadcast, getaccount, the contract simulation, and
    // the balance GET.
    server.enqueue("POST", "/nile/wallet/getaccount", jsonReply(nlohmann::json::object()));
    server.enqueue("POST", "/nile/wallet/triggerconstantcontract", jsonReply(nlohmann::json::object()));
    server.enqueue("GET", std::string("/nile/v1/accounts/") + testAddress,
                   jsonReply({{"data", nlohmann::json::array()}}));
    service.send(trx(), testPhrase);
    service.estimateSend(otherAddress, 1, false);
    service.estimateSend(otherAddress, 1, true);
    service.fetchBalances();
    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 5u);
    // Every request, POST or GET, carries the same 20,000 ms timeout.
    for (const auto& request : requests) EXPECT_EQ(request.timeout, std::chrono::milliseconds(20000)) << request.url;
    // The GET comes last and carries no headers, unlike the POSTs with their content type.
    EXPECT_TRUE(requests.back().headers.empty());
    EXPECT_EQ(requests.back().method, "GET");
}

TEST_F(TronSendTest, BroadcastIsTriedOnceAndItsFailuresPassThrough)
{
    // An answer without a verdict, or none at all: the look-ups find nothing.
    server.on("POST", byId, [](const FakeHttpServer::Request&) { return jsonReply(nlohmann::json::object()); });
    server.on("POST", pending, [](const FakeHttpServer::Request&) { return jsonReply(nlohmann::json::object()); });
    // JSON, but not the object the API answers.
    server.enqueue("POST", nowBlock, jsonReply(tronNileBlock()));
    // A JSON array is not the object the API answers. After look-ups that find nothing, the
    // outcome is unknown.
    server.enqueue("POST", broadcast, jsonReply({"result", true}));
    EXPECT_THROW(service.send(trx(), testPhrase), SendOutcomeUnknown);
    server.enqueue("POST", nowBlock, jsonReply(tronNileBlock()));
    // A 503 page leaves the outcome unknown; it is not taken as a refusal.
    server.enqueue("POST", broadcast, textReply("Service Unavailable", 503));
    EXPECT_THROW(service.send(trx(), testPhrase), SendOutcomeUnknown);

    server.enqueue("POST", nowBlock, jsonReply(tronNileBlock()));
    // A JSON object with status 403 is read as a refusal without retrying. It has no code or
    // message, so the text is "Broadcast rejected."
    server.enqueue("POST", broadcast, jsonReply({{"Error", "limit"}}, 403));
    expectWalletError([&] { service.send(trx(), testPhrase); }, Kind::rpc, "Broadcast rejected.");

    server.enqueue("POST", nowBlock, jsonReply(tronNileBlock()));
    // A connection closed without an answer also leaves the outcome unknown.
    Reply dropped;
    dropped.closeConnection = true;
    server.enqueue("POST", broadcast, dropped);
    EXPECT_THROW(service.send(trx(), testPhrase), SendOutcomeUnknown);

    EXPECT_EQ(broadcasts(), 4u);
    // Four sends made four broadcasts and no pauses: the broadcast never retries.
    EXPECT_TRUE(clock->sleeps().empty());
}

// A broadcast that never reached the node (its TLS handshake failed), or that the person
// stopped, took nothing that a look-up could find: it ends at once, and nothing is looked up.
TEST_F(TronSendTest, AFailedHandshakeOrAStopEndsTheBroadcastWithoutALookUp)
{
    // The untrusted server fails the TLS handshake, so redirecting the broadcast there makes the
    // client fail before anything is delivered, as its zero count at the end confirms.
    UntrustedHttpsServer untrusted;
    Gate held;
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "handshake failed");
        // The gate is re-armed each round. In the stopped round the handler arrives at
        // held.pass(), and the test waits for that arrival before stopping the token.
        held.hold();
        server.clearLog();
        server.enqueue("POST", nowBlock, jsonReply(tronNileBlock()));
        server.on("POST", broadcast, [&, stopped](const FakeHttpServer::Request&) {
            if (!stopped) return untrusted.redirect();
            held.pass();
            return jsonReply({{"result", true}});
        });
        std::stop_source stop;
        // sendOnItsOwn runs the send on another thread; its result names how the send ended, here
        // "cancelled" or the handshake failure text.
        auto sending = sendOnItsOwn([&] { service.send(trx(), testPhrase, stop.get_token()); });
        if (stopped) {
            ASSERT_TRUE(held.waitForArrivals(1));
            stop.request_stop();
        }
        EXPECT_EQ(sending.get(), stopped ? "cancelled" : UntrustedHttpsServer::handshakeFailure);
        held.open();
        std::vector<std::string> paths;
        for (const auto& request : server.received()) paths.push_back(request.path);
        // Only the block and the broadcast were requested, with no look-up.
        EXPECT_EQ(paths, (std::vector<std::string>{nowBlock, broadcast}));
    }
    EXPECT_EQ(untrusted.receivedCount(), 0u);
}

// The ways a broadcast's answer can go missing or be unusable, one per parameter case below.
enum class Loss { dropped, timedOut, gatewayPage, gatewayJson, unavailable, unreadable, duplicate };

// The node's wording for a duplicate, hex-encoded into the reply's message.
constexpr const char* duplicateWords = "Dup transaction.";

struct LostAnswerCase {
    const char* name;
    Loss loss;
    // What the look-ups answer; "ours" stands for the broadcast's own id.
    std::vector<Reply> byId;
    std::vector<Reply> pending;
    // True when the send returns the broadcast's id; false when it throws with the explorer hint.
    bool found;
};

// A look-up reply holding the given id with a SUCCESS contract result.
Reply holding(const std::string& id) { return jsonReply({{"txID", id}, {"ret", {{{"contractRet", "SUCCESS"}}}}}); }

// lateAnswer keeps the timed-out broadcast handler waiting and is opened only after the send has
// ended.
class TronLostAnswerTest : public TronSendTest, public ::testing::WithParamInterface<LostAnswerCase> {
protected:
    Gate lateAnswer;
};

// The answer to a broadcast that went out is lost: the transaction is looked up by its own
// id, among those waiting and then in the blocks, before anything is called failed.
TEST_P(TronLostAnswerTest, IsLookedUpByItsId)
{
    const LostAnswerCase& c = GetParam();
    // Only the timedOut case uses a client that gives up on the broadcast path after 300 ms; the
    // other cases use the fixture's client.
    TronService patient(c.loss == Loss::timedOut ? std::shared_ptr<HttpClient>(std::make_shared<ShortTimeoutHttpClient>(
                            "/wallet/broadcasttransaction", std::chrono::milliseconds(300)))
                                                 : http,
                        preferences, clock,
                        TronService::Endpoints{server.baseUrl() + "/main", server.baseUrl() + "/nile"});
    patient.configure(testPhrase);
    std::string ours;
    std::mutex mutex;
    server.enqueue("POST", nowBlock, jsonReply(tronNileBlock()));
    lateAnswer.hold();
    // The handler records the broadcast's txID under the mutex, because look-up handlers and the
    // test read it from other threads. It then shapes the reply by the kind of loss.
    server.on("POST", broadcast, [&](const FakeHttpServer::Request& request) {
        {
            std::lock_guard lock(mutex);
            ours = nlohmann::json::parse(request.body).at("txID");
        }
        Reply r = jsonReply({{"result", true}});
        switch (c.loss) {
        case Loss::dropped: r.dropWithoutAnswer = true; break;
        // The handler waits here until the test opens the gate, so the 300 ms client timeout comes
        // first.
        case Loss::timedOut: lateAnswer.pass(); break;
        case Loss::gatewayPage: r = textReply("<html>504 Gateway Time-out</html>", 504); break;
        // A gateway's words in the node's own form are still the gateway's.
        case Loss::gatewayJson:
            r = jsonReply({{"code", "SERVER_BUSY"}, {"message", "5345525645522042555359"}}, 502);
            break;
        case Loss::unavailable: r = jsonReply({{"Error", "Service Unavailable"}}, 503); break;
        // Truncated JSON with a 200 status.
        case Loss::unreadable: r = textReply("{\"result\":tru"); break;
        case Loss::duplicate:
            r = jsonReply({{"code", "DUP_TRANSACTION_ERROR"}, {"message", hexText(duplicateWords)}});
            break;
        }
        return r;
    });
    // Builds a look-up handler that checks the request asks for our id and serves the replies in
    // order. It replaces the "ours" marker with holding(ours) and answers an empty object once the
    // list runs out.
    auto answer = [&](const std::vector<Reply>& replies, std::size_t& next) {
        return [&replies, &next, &mutex, &ours](const FakeHttpServer::Request& request) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(nlohmann::json::parse(request.body), nlohmann::json({{"value", ours}}));
            const std::size_t i = next++;
            if (i >= replies.size()) return jsonReply(nlohmann::json::object());
            return replies[i].body == "ours" ? holding(ours) : replies[i];
        };
    };
    std::size_t nextById = 0;
    std::size_t nextPending = 0;
    server.on("POST", byId, answer(c.byId, nextById));
    server.on("POST", pending, answer(c.pending, nextPending));

    std::string id;
    std::string unknown;
    try {
        id = patient.send(trx(), testPhrase);
    } catch (const std::exception& e) {
        unknown = e.what();
    }
    // Opening the gate after the send releases the handler still held in the timedOut case.
    lateAnswer.open();
    EXPECT_EQ(broadcasts(), 1u);
    std::lock_guard lock(mutex);
    ASSERT_EQ(ours.size(), 64u);
    if (c.found) {
        EXPECT_EQ(id, ours);
        EXPECT_EQ(unknown, "");
    } else {
        // A duplicate is held by the node; otherwise where both look-ups answered that they hold
        // nothing, the network does not know it yet.
        const auto saysNothing = [](const std::vector<Reply>& replies) {
            return !replies.empty() && std::all_of(replies.begin(), replies.end(), [](const Reply& r) {
                return r.body == nlohmann::json::object().dump();
            });
        };
        // A duplicate keeps its own opening. Otherwise, when every look-up reply was an empty
        // object, the network is said not to know the send; anything else, such as rate limits,
        // gives the plain opening.
        const std::string opening =
            c.loss == Loss::duplicate ? "A server said it already holds this send or one in its place, but the look-up "
                                        "could not find it yet, and it may still go through."
            : saysNothing(c.byId) && saysNothing(c.pending)
                ? "No answer came back for this send and the network does not know it yet, but it may still go through."
                : "No answer came back for this send, and it may still go through.";
        EXPECT_EQ(unknown, opening + " Check transaction " + ours + " on the explorer before sending again.");
    }
    // Whatever the loss, at least one look-up was made.
    EXPECT_GE(nextById + nextPending, 1u);
}

// A transaction leaves the waiting ones for a block between the two look-ups: whichever is
// asked first answers as before the move, the second as after it.
TEST_F(TronSendTest, ATransactionThatMovesIntoABlockBetweenTheLookUpsIsFound)
{
    std::mutex mutex;
    std::string ours;
    bool moved = false;
    server.enqueue("POST", nowBlock, jsonReply(tronNileBlock()));
    // Closing the connection loses the answer, which sends the service on to the look-ups.
    server.on("POST", broadcast, [&](const FakeHttpServer::Request& request) {
        std::lock_guard lock(mutex);
        ours = nlohmann::json::parse(request.body).at("txID");
        Reply r;
        r.closeConnection = true;
        return r;
    });
    for (const bool inBlocks : {true, false}) {
        // The first look-up sets moved. The pending handler holds the id only before that happens,
        // and the by-id handler only after.
        server.on("POST", inBlocks ? byId : pending, [&, inBlocks](const FakeHttpServer::Request&) {
            std::lock_guard lock(mutex);
            const bool holds = inBlocks == moved;
            moved = true;
            return holds ? jsonReply({{"txID", ours}}) : jsonReply(nlohmann::json::object());
        });
    }
    const std::string id = service.send(trx(), testPhrase);
    std::lock_guard lock(mutex);
    EXPECT_EQ(id, ours);
}

// A broadcast whose answer was lost and that the look-up finds: in a block, the result of its
// contract says how it ended (a USDT transfer out of energy burnt its fee and moved nothing);
// waiting for a block, or in one without a result, it is held to go in.
TEST_F(TronSendTest, AFoundTransactionEndsAsItsContractsResultSays)
{
    struct Row {
        const char* what;
        bool inABlock;                      // else waiting for one
        nlohmann::json ret;                 // null: the transaction has no "ret"
        std::optional<std::string> failure; // after "The transaction <id> failed on the network"; none: sent
    };
    // Only a block-held transaction whose ret names a code other than SUCCESS or DEFAULT counts as
    // failed. A contractRet that is not a code fails without being named, while one that is not
    // text counts as sent. A waiting transaction is sent whatever its ret says.
    const Row rows[] = {
        {"SUCCESS", true, {{{"contractRet", "SUCCESS"}}}, std::nullopt},
        {"OUT_OF_ENERGY", true, {{{"contractRet", "OUT_OF_ENERGY"}}}, ": OUT_OF_ENERGY."},
        {"REVERT", true, {{{"contractRet", "REVERT"}}}, ": REVERT."},
        {"another code",
         true,
         {{{"contractRet", "TRANSFER_FAILED"}}, {{"contractRet", "SUCCESS"}}},
         ": TRANSFER_FAILED."},
        {"a result that is no code", true, {{{"contractRet", "<b>failed</b>"}}}, "."},
        {"no ret", true, nullptr, std::nullopt},
        {"an empty ret", true, nlohmann::json::array(), std::nullopt},
        {"a ret without a result", true, {nlohmann::json::object()}, std::nullopt},
        {"the unset DEFAULT", true, {{{"contractRet", "DEFAULT"}}}, std::nullopt},
        {"a result that is no text", true, {{{"contractRet", 1}}}, std::nullopt},
        {"waiting, its trial run reverted", false, {{{"contractRet", "REVERT"}}}, std::nullopt},
    };
    std::mutex mutex;
    std::string ours;
    const Row* row = nullptr;
    // Serves the reference block for each of the repeated sends below.
    nile.serveNileBlock();
    server.on("POST", broadcast, [&](const FakeHttpServer::Request& request) {
        std::lock_guard lock(mutex);
        ours = nlohmann::json::parse(request.body).at("txID");
        // Dropping the connection without an answer sends every row through the look-ups.
        return Reply{.dropWithoutAnswer = true};
    });
    for (const bool inBlocks : {true, false}) {
        server.on("POST", inBlocks ? byId : pending, [&, inBlocks](const FakeHttpServer::Request&) {
            std::lock_guard lock(mutex);
            // The handler for the other place answers empty, so the transaction is found only
            // where the row puts it.
            if (row->inABlock != inBlocks) return jsonReply(nlohmann::json::object());
            nlohmann::json held = {{"txID", ours}};
            if (!row->ret.is_null()) held["ret"] = row->ret;
            return jsonReply(held);
        });
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        {
            std::lock_guard lock(mutex);
            row = &r;
        }
        // The send runs on its own thread; get() returns "sent" or the failure text.
        const std::string ended = sendOnItsOwn([&] { service.send(usdt(), testPhrase); }).get();
        std::lock_guard lock(mutex);
        ASSERT_EQ(ours.size(), 64u);
        EXPECT_EQ(ended, r.failure ? "The transaction " + ours + " failed on the network" + *r.failure : "sent");
    }
}

// "ours" is a marker body that the look-up handlers replace with holding(ours), because the id is
// only known once the broadcast is signed.
const Reply itsOwn{200, "ours"};
const Reply nothing = jsonReply(nlohmann::json::object());
// A 403 look-up reply is retried like any POST, so three in a row use up the attempts.
const Reply rateLimited = jsonReply({{"Error", "limit"}}, 403);

// The cases cover each kind of loss found in a block, found waiting, and not found. A look-up
// holding a different id does not count as found, and neither does one that never gets past the
// rate limit.
INSTANTIATE_TEST_SUITE_P(
    Broadcasts, TronLostAnswerTest,
    ::testing::Values(
        LostAnswerCase{"DroppedAndInABlock", Loss::dropped, {itsOwn}, {}, true},
        LostAnswerCase{"DroppedAndWaiting", Loss::dropped, {nothing}, {itsOwn}, true},
        LostAnswerCase{"TimedOutAndInABlockAfterARetry", Loss::timedOut, {rateLimited, itsOwn}, {}, true},
        LostAnswerCase{"TimedOutNotFound", Loss::timedOut, {nothing}, {nothing}, false},
        LostAnswerCase{"GatewayPageNotFound", Loss::gatewayPage, {nothing}, {nothing}, false},
        LostAnswerCase{"GatewayJsonAndInABlock", Loss::gatewayJson, {itsOwn}, {}, true},
        LostAnswerCase{"GatewayJsonNotFound", Loss::gatewayJson, {nothing}, {nothing}, false},
        LostAnswerCase{"UnavailableAndWaiting", Loss::unavailable, {nothing}, {itsOwn}, true},
        LostAnswerCase{"UnreadableAndInABlock", Loss::unreadable, {itsOwn}, {}, true},
        LostAnswerCase{"UnreadableNotFound", Loss::unreadable, {nothing}, {nothing}, false},
        LostAnswerCase{"DuplicateOfThisVeryOne", Loss::duplicate, {nothing}, {itsOwn}, true},
        // A duplicate is this very transaction: not found yet, it may still go through.
        LostAnswerCase{"DuplicateNotHeldYet", Loss::duplicate, {nothing}, {nothing}, false},
        LostAnswerCase{
            "DuplicateAndNoAnswerToTheLookUp", Loss::duplicate, {rateLimited, rateLimited, rateLimited}, {}, false},
        LostAnswerCase{"AnotherIdIsNotOurs",
                       Loss::dropped,
                       {holding(std::string(64, '0'))},
                       {holding(std::string(64, '1'))},
                       false},
        LostAnswerCase{"NoAnswerToTheLookUpEither", Loss::dropped, {rateLimited, rateLimited, rateLimited}, {}, false}),
    [](const ::testing::TestParamInfo<LostAnswerCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarnwell::testing
