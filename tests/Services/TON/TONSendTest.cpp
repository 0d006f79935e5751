/*
 * Drives TONService::send against a fake toncenter server and a fake clock, then checks the
 * requests the server logged, the sleeps the clock recorded and the result or error the send ended
 * with. Each test queues canned replies for the wallet-state read, the jetton-wallet read and the
 * sendBoc broadcast in the order the service asks for them, so a change in that order breaks the
 * queues. The broadcast's BoC is taken back out of the server log and handed to an external
 * oracle, which decodes and verifies it, hashes it or runs it on an emulator, so the signed
 * message is judged by code outside the service. A parameterised suite covers broadcasts whose
 * answer is lost or says the sequence number is used. In those cases the service reads the
 * wallet's sequence number again and may read its recent transactions, then decides between sent,
 * refused, sent nothing, number taken and unknown.
 */
#include "Chains/TON/BagOfCells.h"
#include "Chains/TON/TonOracle.h"
#include "Chains/TON/TransferSigner.h"
#include "Chains/TON/WalletKey.h"
#include "Models/SendOutcomeUnknown.h"
#include "Models/WalletError.h"
#include "Platform/Base64.h"
#include "Services/TON/TONServiceFixture.h"
#include "Utils/Hex.h"
#include "fakes/Gate.h"
#include "fakes/RecordingHttpClient.h"
#include "fakes/SendEnding.h"
#include "fakes/ShortTimeoutHttpClient.h"
#include "fakes/UntrustedHttpsServer.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace std::chrono_literals;
using tarnwell::testing::FakeHttpServer;
using tarnwell::testing::FakeToncenter;
using tarnwell::testing::testPhrase;
using tarnwell::testing::walletErrorOf;
using tarnwell::testing::ton::loadFixture;
using tarnwell::testing::ton::runOracle;
using Network = ton::Network;

namespace {

// Signed messages expire 300 s after this time, as the decode checks show, and the emulator runs 5
// s after it.
constexpr std::int64_t wallSeconds = 1'800'000'000; // the fake clock's wall time

// Adds helpers that read the broadcast back out of the fake server's log and decode it through the
// oracle.
class TONSendTest : public tarnwell::testing::TONServiceFixture {
protected:
    // Pins the wall time before each test, so a message's validUntil is known in advance.
    void SetUp() override
    {
        clock->setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(wallSeconds)));
    }

    // Only broadcasts are POSTs here, so index n picks the n-th send of a test; for example,
    // sentBoc(1) is the second message in the emulator test.
    std::string sentBoc(std::size_t index = 0) const
    {
        std::vector<FakeHttpServer::Request> posts;
        for (const auto& r : server.received()) {
            if (r.method == "POST") {
                posts.push_back(r);
            }
        }
        // Too few broadcasts records a non-fatal failure and yields an empty string, so the caller
        // goes on and its own checks fail.
        if (posts.size() <= index) {
            ADD_FAILURE() << "no broadcast";
            return {};
        }
        // The broadcast body is a JSON object whose "boc" member holds the Base64 message.
        return nlohmann::json::parse(posts[index].body).at("boc").get<std::string>();
    }

    // The oracle checks the signature against the fixture wallet's public key and returns the
    // message's fields: seqno, init, walletId, validUntil and the messages it carries.
    nlohmann::json decodeSent(std::size_t index = 0) const
    {
        const auto wallet = loadFixture("wallet.json");
        return runOracle("decode", {{"boc", sentBoc(index)}, {"publicKey", wallet["publicKey"]}});
    }

    // Any refusal comes back as an exception, so callers wrap this in walletErrorOf where they
    // expect one.
    std::string sendOk(const TONService::PreparedTONSend& prepared)
    {
        return service.send(prepared, SecureString(testPhrase));
    }
};

} // namespace

// A recording client captures what the service hands to the HTTP client itself, not what arrives
// at the server. The six requests are: state and jetton reads from fetchBalances, a jetton read
// from the USDT estimate, and then the state read, jetton read and broadcast of the send.
TEST_F(TONSendTest, EveryRequestHasTheTwentySecondTimeOutAndOnlyTheBroadcastAHeader)
{
    const auto recording = std::make_shared<tarnwell::testing::RecordingHttpClient>();
    TONService recorded{recording, preferences, clock,
                        TONService::Endpoints{server.baseUrl() + "/mainnet", server.baseUrl() + "/testnet"}};
    // The network is set before configure, so the service builds the mainnet paths that the queued
    // replies match.
    preferences->set(TONService::networkKey, std::string("mainnet"));
    recorded.configure(SecureString(testPhrase));
    server.enqueue("GET", statePath("mainnet"), json(walletInfo("1000000000", "active", 3)));
    server.enqueue("GET", jettonPath(), json(jettonWallets("5000000")));
    recorded.fetchBalances();
    server.enqueue("GET", jettonPath(), json(jettonWallets("5000000")));
    const auto prepared = recorded.estimateSend(recipient, 1, true);
    server.enqueue("GET", statePath("mainnet"), json(walletInfo("1000000000", "active", 3)));
    server.enqueue("GET", jettonPath(), json(jettonWallets("5000000")));
    server.enqueue("POST", sendPath("mainnet"), json({{"ok", true}, {"result", {{"hash", "h"}}}}));
    // The broadcast reply carries a hash, so send returns it.
    EXPECT_EQ(recorded.send(prepared, SecureString(testPhrase)), "h");

    const auto seen = recording->requests();
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.timeout, std::chrono::seconds(20)) << request.url;
        if (request.method == "GET") {
            EXPECT_TRUE(request.headers.empty()) << request.url;
            EXPECT_TRUE(request.body.empty()) << request.url;
        }
    }
    // The broadcast is the last of the six requests and the only one expected to carry a header.
    EXPECT_EQ(seen[5].method, "POST");
    ASSERT_EQ(seen[5].headers.size(), 1u);
    EXPECT_EQ(seen[5].headers[0].first, "Content-Type");
    EXPECT_EQ(seen[5].headers[0].second, "application/json");
}

// An uninitialized wallet signs with sequence number 0 and attaches its state init. The reply
// names no hash, so send returns the wallet's own address.
TEST_F(TONSendTest, FirstTonSendCarriesTheStateInitAndThePlainTransfer)
{
    configure();
    // A plain TON estimate sends no request; the log below holds only the send's two requests.
    const auto prepared = service.estimateSend(recipient, 123'456'789, false);
    server.enqueue("GET", statePath("testnet"), json(walletInfo("5000000000", "uninitialized")));
    server.enqueue("POST", sendPath("testnet"), json({{"ok", true}, {"result", {{"@type", "ok"}}}}));
    EXPECT_EQ(sendOk(prepared), ownAddress);

    const auto log = server.received();
    // Only the state read and the broadcast reach the server.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, statePath("testnet"));
    EXPECT_EQ(log[0].params.at("address"), ownAddress);
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].path, sendPath("testnet"));
    EXPECT_EQ(log[1].header("content-type"), "application/json");
    const auto body = nlohmann::json::parse(log[1].body);
    ASSERT_TRUE(body.is_object());
    // The body has the one "boc" member and nothing else.
    EXPECT_EQ(body.size(), 1u);
    // Spaced by the throttle: the broadcast waited out the 1.1 s.
    ASSERT_EQ(clock->sleeps().size(), 1u);
    EXPECT_EQ(clock->sleeps()[0], 1100ms);

    // The checks below judge the message the oracle decoded, not what the service claims to have
    // built.
    const auto m = decodeSent();
    ASSERT_TRUE(m.is_object());
    EXPECT_EQ(m["signatureValid"], true);
    // The external message is addressed to the own wallet, which carries the transfer on to the
    // recipient.
    EXPECT_EQ(m["dest"], ownRaw);
    EXPECT_EQ(m["seqno"], 0);
    EXPECT_TRUE(m["init"].is_object());
    EXPECT_EQ(m["walletId"], 698983191);
    // validUntil is 1'800'000'000 + 300.
    EXPECT_EQ(m["validUntil"], wallSeconds + 300);
    ASSERT_EQ(m["messages"].size(), 1u);
    EXPECT_EQ(m["messages"][0]["mode"], 3);
    // The transfer to the recipient is sent non-bounceable, with the amount as a decimal string
    // and an empty body.
    EXPECT_EQ(m["messages"][0]["bounce"], false);
    EXPECT_EQ(m["messages"][0]["dest"], recipientRaw);
    EXPECT_EQ(m["messages"][0]["value"], "123456789");
    EXPECT_EQ(m["messages"][0]["bodyBits"], 0);
}

// An active wallet at sequence number 5 signs with 5 and attaches no state init; the reply's hash
// is the result.
TEST_F(TONSendTest, DeployedWalletSignsWithItsSequenceNumberAndNoStateInit)
{
    configure();
    const auto prepared = service.estimateSend(recipient, 1, false);
    server.enqueue("GET", statePath("testnet"), json(walletInfo("5000000000", "active", 5)));
    server.enqueue("POST", sendPath("testnet"), json({{"ok", true}, {"result", {{"hash", "abc"}}}}));
    EXPECT_EQ(sendOk(prepared), "abc");
    const auto m = decodeSent();
    ASSERT_TRUE(m.is_object());
    EXPECT_EQ(m["seqno"], 5);
    EXPECT_TRUE(m["init"].is_null());
    EXPECT_EQ(m["messages"][0]["value"], "1");
}

// Each reply to the state read must end the send with the listed error before anything is
// broadcast. A result is trusted only when "ok" is true, and a seqno must be an unsigned 32-bit
// number, so "4", -1 and 4294967296 (2^32) are refused.
TEST_F(TONSendTest, SequenceNumberComesOnlyFromASuccessfulAnswer)
{
    configure();
    const auto prepared = service.estimateSend(recipient, 1, false);
    struct Case {
        nlohmann::json reply;
        WalletError expected;
    };
    const Case cases[] = {
        {{{"ok", false}, {"error", "LITE_SERVER_NETWORK"}}, WalletError::rpc("LITE_SERVER_NETWORK")},
        {{{"ok", false}, {"result", {{"seqno", 3}, {"account_state", "active"}}}},
         WalletError::rpc("toncenter query failed.")},
        {{{"ok", true}}, WalletError::rpc("toncenter query failed.")},
        {{{"ok", false}, {"error", ""}}, WalletError::rpc("toncenter query failed.")},
        {{{"ok", true}, {"result", {{"account_state", "active"}}}},
         WalletError::rpc("toncenter did not report the wallet's sequence number.")},
        {{{"ok", true}, {"result", {{"balance", "1"}}}},
         WalletError::rpc("toncenter did not report the wallet's sequence number.")},
        {{{"ok", true}, {"result", {{"seqno", "4"}, {"account_state", "active"}}}},
         WalletError::rpc("toncenter sent an unreadable sequence number.")},
        {{{"ok", true}, {"result", {{"seqno", -1}, {"account_state", "active"}}}},
         WalletError::rpc("toncenter sent an unreadable sequence number.")},
        {{{"ok", true}, {"result", {{"seqno", 4294967296}, {"account_state", "active"}}}},
         WalletError::rpc("toncenter sent an unreadable sequence number.")},
        {nlohmann::json::array(), WalletError::rpc("Malformed toncenter response.")},
    };
    // A single queued reply per case is enough, because the send stops after the state read.
    for (const auto& c : cases) {
        server.enqueue("GET", statePath("testnet"), json(c.reply));
        EXPECT_EQ(walletErrorOf([&] { sendOk(prepared); }), c.expected) << c.reply.dump();
    }
    // The log holds only GETs, so no case got as far as a broadcast.
    for (const auto& r : server.received()) {
        EXPECT_EQ(r.method, "GET") << "nothing was broadcast";
    }
}

// A JSON object with "ok" true is a success, and a missing or empty hash falls back to the own
// address. An "ok" that is false, or not a boolean, is a refusal that carries toncenter's error
// text, or "Broadcast failed." when there is none.
TEST_F(TONSendTest, BroadcastRepliesAreReadCarefully)
{
    configure();
    const auto prepared = service.estimateSend(recipient, 1, false);
    struct Case {
        FakeHttpServer::Reply reply;
        std::optional<std::string> result;
        std::optional<WalletError> error;
    };
    const Case cases[] = {
        {json({{"ok", true}, {"result", nlohmann::json::object()}}), std::string(ownAddress), std::nullopt},
        {json({{"ok", true}, {"result", {{"hash", ""}}}}), std::string(ownAddress), std::nullopt},
        {json({{"ok", true}}), std::string(ownAddress), std::nullopt},
        {json({{"ok", true}, {"result", {{"hash", "abc"}}}}), std::string("abc"), std::nullopt},
        {json({{"ok", false}}), std::nullopt, WalletError::rpc("Broadcast failed.")},
        {json({{"ok", false}, {"error", ""}}), std::nullopt, WalletError::rpc("Broadcast failed.")},
        {json({{"ok", false}, {"error", "Failed to unpack account state"}}, 500), std::nullopt,
         WalletError::rpc("Failed to unpack account state")},
        {json({{"ok", "yes"}, {"result", {{"hash", "abc"}}}}), std::nullopt, WalletError::rpc("Broadcast failed.")},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh state read before its broadcast.
        server.enqueue("GET", statePath("testnet"), json(walletInfo("5", "active", 2)));
        server.enqueue("POST", sendPath("testnet"), c.reply);
        if (c.result) {
            EXPECT_EQ(sendOk(prepared), *c.result) << c.reply.body;
        } else {
            EXPECT_EQ(walletErrorOf([&] { sendOk(prepared); }), *c.error) << c.reply.body;
        }
    }
    // A body that is not JSON is no verdict: the wallet's sequence number, unmoved, says the
    // message may still go through.
    server.enqueue("GET", statePath("testnet"), json(walletInfo("5", "active", 2)));
    // A 502 HTML page leads to a look-up. The queued state read still reports 2, the number the
    // message was signed with, so the outcome stays unknown.
    server.enqueue("POST", sendPath("testnet"), text("<html>oops</html>", 502));
    server.enqueue("GET", statePath("testnet"), json(walletInfo("5", "active", 2)));
    EXPECT_THROW(sendOk(prepared), SendOutcomeUnknown);
    // Nor is JSON that is not the object the API answers.
    server.enqueue("GET", statePath("testnet"), json(walletInfo("5", "active", 2)));
    server.enqueue("POST", sendPath("testnet"), json(nlohmann::json::array()));
    server.enqueue("GET", statePath("testnet"), json(walletInfo("5", "active", 2)));
    EXPECT_THROW(sendOk(prepared), SendOutcomeUnknown);
    // A connection dropped before the answer: on the state request nothing was sent; on the
    // broadcast the message may have gone.
    FakeHttpServer::Reply dropped = json({{"ok", true}});
    dropped.closeConnection = true;
    // A drop on the state read passes through as the transport error, and no look-up reply is
    // queued because none is read.
    server.enqueue("GET", statePath("testnet"), dropped);
    EXPECT_THROW(sendOk(prepared), HttpTransportError);
    server.enqueue("GET", statePath("testnet"), json(walletInfo("5", "active", 2)));
    // The same drop on the broadcast needs the look-up's state read, and the send ends as unknown.
    server.enqueue("POST", sendPath("testnet"), dropped);
    server.enqueue("GET", statePath("testnet"), json(walletInfo("5", "active", 2)));
    EXPECT_THROW(sendOk(prepared), SendOutcomeUnknown);
}

// toncenter answers a lite server that did not answer in time, or could not be reached, with an
// HTTP 500 error: no verdict on the message, which may have gone out. The lite server's own
// rejection of the message stays a refusal.
TEST_F(TONSendTest, ALiteServerThatDidNotAnswerIsNoRefusal)
{
    // Timeouts and unreachable lite servers must lead to a look-up and SendOutcomeUnknown. The
    // lite server's own rejections must stay rpc errors with toncenter's full text, and no look-up
    // follows them.
    configure();
    const auto prepared = service.estimateSend(recipient, 1, false);
    // Holds real newlines, unlike usedSeqnoRefusal below, which is spliced into raw JSON text.
    const std::string rejected =
        "LITE_SERVER_UNKNOWN: cannot apply external message to current state : External message was not accepted\n"
        "Cannot run message on account: inbound external message rejected by transaction AB:\nexitcode=35, steps=19";
    struct Case {
        std::string error;
        bool refused;
    };
    const Case cases[] = {
        {"LITE_SERVER_NETWORK: adnl query timeout", false},
        {"LITE_SERVER_NETWORKadnl query timeout", false},
        {"Liteserver timeout (asyncio)", false},
        {"LITE_SERVER_NETWORK: connection closed", false},
        {"Query timed out", false},
        {rejected, true},
        {"LITE_SERVER_UNKNOWN: cannot apply external message to current state : Failed to unpack account state", true},
        {"Failed to unpack account state", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Clearing the log makes receivedCount count only this case's requests.
        server.clearLog();
        server.enqueue("GET", statePath("testnet"), json(walletInfo("5", "active", 2)));
        server.enqueue("POST", sendPath("testnet"), json({{"ok", false}, {"error", c.error}, {"code", 500}}, 500));
        // The look-up reply is queued only where a look-up is expected; the count below catches a
        // look-up on a refusal.
        if (!c.refused) server.enqueue("GET", statePath("testnet"), json(walletInfo("5", "active", 2)));
        if (c.refused) {
            EXPECT_EQ(walletErrorOf([&] { sendOk(prepared); }), WalletError::rpc(c.error));
        } else {
            EXPECT_THROW(sendOk(prepared), SendOutcomeUnknown);
        }
        // Only a send that may have gone out is looked up.
        EXPECT_EQ(server.receivedCount(), c.refused ? 2u : 3u);
    }
}

// A broadcast that never reached toncenter (its TLS handshake failed), or that the person
// stopped, took nothing that a look-up could find: it ends at once, and nothing is looked up.
TEST_F(TONSendTest, AFailedHandshakeOrAStopEndsTheBroadcastWithoutALookUp)
{
    // In the handshake case the broadcast is redirected to a server whose certificate the client
    // refuses. In the stopped case the broadcast reaches the handler and the send is then stopped.
    configure();
    const auto prepared = service.estimateSend(recipient, 1, false);
    tarnwell::testing::UntrustedHttpsServer untrusted;
    tarnwell::testing::Gate held;
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "handshake failed");
        // The gate is closed again at the start of each pass, because the stopped pass opens it at
        // its end.
        held.hold();
        server.clearLog();
        server.on("GET", statePath("testnet"),
                  [](const FakeHttpServer::Request&) { return json(walletInfo("5000000000", "active", 5)); });
        server.on("POST", sendPath("testnet"), [&, stopped](const FakeHttpServer::Request&) {
            if (!stopped) return untrusted.redirect();
            held.pass();
            return json({{"ok", true}});
        });
        std::stop_source stop;
        // sending.get() yields the text the send ended with, which is compared below.
        auto sending = tarnwell::testing::sendOnItsOwn(
            [&] { service.send(prepared, SecureString(testPhrase), stop.get_token()); });
        if (stopped) {
            // The stop is requested only once the broadcast has reached the handler, so it lands
            // while the broadcast still waits for its answer.
            ASSERT_TRUE(held.waitForArrivals(1));
            stop.request_stop();
        }
        EXPECT_EQ(sending.get(), stopped ? "cancelled" : tarnwell::testing::UntrustedHttpsServer::handshakeFailure);
        // Opening the gate releases the held handler after the send has ended.
        held.open();
        std::vector<std::string> paths;
        for (const auto& r : server.received()) paths.push_back(r.path);
        // Only the state read and the broadcast appear, so no look-up followed either ending.
        EXPECT_EQ(paths, (std::vector<std::string>{statePath("testnet"), sendPath("testnet")}));
    }
    // The handshake failed before any request, so the redirect target received nothing.
    EXPECT_EQ(untrusted.receivedCount(), 0u);
}

// How the broadcast's answer goes missing: a dropped connection, a client timeout, a gateway HTML
// page, a gateway JSON error, or the lite server's refusal of a used sequence number.
enum class Loss { dropped, timedOut, gatewayPage, gatewayJson, usedSeqno };

// The account state and sequence number a state read reports; an uninitialized wallet reports no
// seqno.
struct WalletState {
    const char* accountState;
    std::optional<int> seqno;
};

// What the wallet's recent transactions show once its sequence number moved past ours.
enum class Recent {
    ours,            // the transaction that took our message, and sent its transfer out
    oursSentNothing, // it took our message and sent nothing out
    oursByItsOrder,  // ours, under a hash this client does not read
    anotherTookOurs, // another order signed with our number
    othersOnly,      // nothing that carries our number
    // getTransactions answers with a 503 HTML page.
    noAnswer,
    // The sequence number has not moved past ours, so the service should not read transactions,
    // and the expected reads below leave that request out.
    notAsked,
};

// sent returns the own address, unknown throws SendOutcomeUnknown, and the other outcomes end with
// the failure texts checked in the test.
enum class Outcome { sent, unknown, refusedAsToncenterSaid, sentNothing, numberTaken };

struct LostAnswerCase {
    // Becomes the suffix of the test's name.
    const char* name;
    Loss loss;
    WalletState before;               // the state the message was signed against
    std::optional<WalletState> after; // the state the look-up reads; none: no answer
    // The number the message should carry, and also the number the other device's order is signed
    // with; none for an undeployed wallet, which signs with 0.
    std::optional<std::uint32_t> signedWith;
    Recent recent;
    Outcome outcome;
};

// The gate holds the timed-out broadcast's reply back until the send has given up on it.
class TONLostAnswerTest : public TONSendTest, public ::testing::WithParamInterface<LostAnswerCase> {
protected:
    tarnwell::testing::Gate lateAnswer;
};

// The newlines are written as JSON escapes so the text can be spliced into a raw JSON body; the
// test parses it as a JSON string to compare against the text with real newlines.
constexpr const char* usedSeqnoRefusal =
    "LITE_SERVER_UNKNOWN: cannot apply external message to current state : External message was not accepted\\n"
    "Cannot run message on account: inbound external message rejected by transaction AB:\\nexitcode=33, steps=23";

// The signed order an external message carries, as toncenter gives a message's body.
std::string orderOf(const std::string& boc)
{
    // The signed order is the root cell's last reference. It is serialized as a BoC of its own and
    // Base64-encoded, the form in which a transaction lists the body of its incoming message.
    const ton::CellRef message = ton::parseBagOfCells(*base64::decode(boc));
    return base64::encode(ton::serializeBagOfCells(message->refs().back()));
}

// The answer to a broadcast that went out is lost, or says the sequence number is used: the
// wallet's sequence number is read again, and past the message's, the wallet's recent
// transactions must hold that very message (by its hash, as an independent reader computes it).
TEST_P(TONLostAnswerTest, IsLookedUpByTheWalletsSequenceNumberAndTheMessageItself)
{
    const LostAnswerCase& c = GetParam();
    // A real HTTP client talks to the fake server. In the timedOut case a client that gives
    // /sendBoc only 300 ms makes the broadcast time out while its handler is held.
    std::shared_ptr<HttpClient> http = std::make_shared<CurlHttpClient>();
    if (c.loss == Loss::timedOut)
        http = std::make_shared<tarnwell::testing::ShortTimeoutHttpClient>("/sendBoc", std::chrono::milliseconds(300));
    TONService patient(http, preferences, clock,
                       TONService::Endpoints{server.baseUrl() + "/mainnet", server.baseUrl() + "/testnet"});
    patient.configure(SecureString(testPhrase));
    const auto prepared = patient.estimateSend(recipient, 1, false);
    // The first state read gives the number the message is signed with, and the second is the
    // look-up; when no state is given, the look-up gets a 503 HTML page.
    server.enqueue("GET", statePath("testnet"), json(walletInfo("5", c.before.accountState, c.before.seqno)));
    server.enqueue("GET", statePath("testnet"),
                   c.after ? json(walletInfo("4", c.after->accountState, c.after->seqno))
                           : text("<html>busy</html>", 503));
    lateAnswer.hold();
    server.on("POST", sendPath("testnet"), [&](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply r = json({{"ok", true}, {"result", {{"hash", "abc"}}}});
        switch (c.loss) {
        case Loss::dropped: r.dropWithoutAnswer = true; break;
        // The handler waits at the gate, so its answer comes after the client's 300 ms timeout.
        case Loss::timedOut: lateAnswer.pass(); break;
        case Loss::gatewayPage: r = text("<html>504 Gateway Time-out</html>", 504); break;
        case Loss::gatewayJson: r = json({{"ok", false}, {"error", "timeout"}, {"code", 502}}, 502); break;
        case Loss::usedSeqno:
            // The body is sent as raw text with HTTP 500, so the escaped newlines stay JSON
            // escapes inside the error string.
            r = text(std::string(R"({"ok":false,"error":")") + usedSeqnoRefusal + R"(","code":500})", 500);
            break;
        }
        return r;
    });
    // Builds the wallet's recent transactions: an unrelated one, then the case's entry, then one
    // with a null in_msg, which the service must tolerate.
    server.on("GET", "/testnet/api/v2/getTransactions", [&](const FakeHttpServer::Request&) {
        if (c.recent == Recent::noAnswer) return text("<html>busy</html>", 503);
        // toncenter names a message by its cell's hash, in Base64.
        const auto cells = runOracle("cells", {{"bocs", {sentBoc()}}});
        // The oracle gives the cell hash in hex, and it is turned into the Base64 form that
        // toncenter uses.
        const std::string ours = base64::encode(*Hex::data(cells["cells"][0]["hash"].get<std::string>()));
        // Another device's order with the same number.
        ton::TransferOrder order;
        order.destination = recipient;
        order.amount = 2;
        // This order is signed with the same number and expiry as ours but for 2 instead of 1, so
        // its hash differs from ours while it still carries our number.
        const ton::SignedTransfer other = ton::signTransferMessage(*ton::WalletKey::fromMnemonic(testPhrase), order,
                                                                   c.signedWith.value_or(0), wallSeconds + 300);
        nlohmann::json transactions = nlohmann::json::array();
        transactions.push_back(FakeToncenter::transaction(base64::encode(Bytes(32, 7)), recipient, "", 0));
        switch (c.recent) {
        // The last argument is the number of messages the transaction sent out: 1 here, and 0 for
        // oursSentNothing.
        case Recent::ours: transactions.push_back(FakeToncenter::transaction(ours, "", orderOf(sentBoc()), 1)); break;
        case Recent::oursSentNothing:
            transactions.push_back(FakeToncenter::transaction(ours, "", orderOf(sentBoc()), 0));
            break;
        case Recent::oursByItsOrder:
            // With no hash given, the transaction can be matched only by its order.
            transactions.push_back(FakeToncenter::transaction("", "", orderOf(sentBoc()), 1));
            break;
        case Recent::anotherTookOurs:
            transactions.push_back(
                FakeToncenter::transaction(base64::encode(ByteView(other.messageHash.data(), other.messageHash.size())),
                                           "", orderOf(other.boc), 1));
            break;
        default: break;
        }
        transactions.push_back({{"in_msg", nullptr}});
        return json({{"ok", true}, {"result", transactions}});
    });

    // result is set on success; failure takes any exception's text; only SendOutcomeUnknown
    // supplies an identifier.
    std::string result;
    std::string failure;
    std::string named;
    try {
        result = patient.send(prepared, SecureString(testPhrase));
    } catch (const SendOutcomeUnknown& e) {
        failure = e.what();
        named = e.identifier();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Releases a handler still held at the gate once the send has returned.
    lateAnswer.open();
    const auto m = decodeSent();
    ASSERT_TRUE(m.is_object());
    // An undeployed wallet signs with 0, so nullopt reads as 0.
    const std::uint32_t number = c.signedWith.value_or(0);
    EXPECT_EQ(m["seqno"], number);
    switch (c.outcome) {
    case Outcome::sent:
        EXPECT_EQ(result, ownAddress);
        EXPECT_EQ(failure, "");
        break;
    case Outcome::refusedAsToncenterSaid:
        // The number went to another message: the refusal stands as toncenter worded it.
        EXPECT_EQ(failure, "Network error: "
                               + nlohmann::json::parse(std::string("\"") + usedSeqnoRefusal + "\"").get<std::string>());
        break;
    case Outcome::sentNothing:
        EXPECT_EQ(failure, "The wallet took this send's message (sequence number " + std::to_string(number)
                               + ") but sent nothing out, so nothing was transferred.");
        break;
    case Outcome::numberTaken:
        EXPECT_EQ(failure, "Another message used the wallet's sequence number " + std::to_string(number)
                               + " first, so this send can no longer go through.");
        break;
    case Outcome::unknown: {
        // Named by its normalized hash, as explorers and toncenter's index find the message; the
        // first message carries the state init, so its cell's hash is another.
        const std::string hash = runOracle("normalized", {{"bocs", {sentBoc()}}})["hashes"][0].get<std::string>();
        const std::string cellHash = runOracle("cells", {{"bocs", {sentBoc()}}})["cells"][0]["hash"].get<std::string>();
        // With a state init attached the normalized hash and the cell hash differ, so they match
        // only for a nonzero number.
        EXPECT_EQ(hash == cellHash, number != 0);
        // Where every read of the look-up answered, the network does not know it yet.
        const bool lookUpAnswered = c.after && c.recent != Recent::noAnswer;
        EXPECT_EQ(failure, std::string(lookUpAnswered ? "No answer came back for this send and the network does not "
                                                        "know it yet, but it may still go through."
                                                      : "No answer came back for this send, and it may still go "
                                                        "through.")
                               + " Check the wallet's message " + hash + " with sequence number "
                               + std::to_string(number) + " on the explorer before sending again.");
        EXPECT_EQ(named, hash);
        break;
    }
    }
    // Keeps the last segment of each GET path, which is the name of the method that was read.
    std::vector<std::string> reads;
    for (const auto& r : server.received())
        if (r.method == "GET") reads.push_back(r.path.substr(r.path.rfind('/') + 1));
    // Each case reads the state twice: once to sign and once to look up.
    std::vector<std::string> expected = {"getWalletInformation", "getWalletInformation"};
    if (c.recent != Recent::notAsked) expected.push_back("getTransactions");
    EXPECT_EQ(reads, expected);
}

// DroppedAndTaken traces the main path: the message is signed with 2, the look-up reads 3, and the
// transactions hold our message with one transfer out, so the send returns the own address.
// UsedSeqnoByAnotherMessage and AnotherDeviceUsedTheNumber see the same transactions, but only the
// refusal keeps toncenter's wording; a dropped answer stays unknown.
INSTANTIATE_TEST_SUITE_P(
    Broadcasts, TONLostAnswerTest,
    ::testing::Values(
        LostAnswerCase{"DroppedAndTaken", Loss::dropped, WalletState{"active", 2}, WalletState{"active", 3}, 2,
                       Recent::ours, Outcome::sent},
        LostAnswerCase{"TimedOutAndTaken", Loss::timedOut, WalletState{"active", 7}, WalletState{"active", 9}, 7,
                       Recent::ours, Outcome::sent},
        LostAnswerCase{"GatewayJsonAndTaken", Loss::gatewayJson, WalletState{"active", 2}, WalletState{"active", 3}, 2,
                       Recent::ours, Outcome::sent},
        LostAnswerCase{"UsedSeqnoByThisMessage", Loss::usedSeqno, WalletState{"active", 2}, WalletState{"active", 3}, 2,
                       Recent::ours, Outcome::sent},
        LostAnswerCase{"UsedSeqnoByAnotherMessage", Loss::usedSeqno, WalletState{"active", 2}, WalletState{"active", 3},
                       2, Recent::othersOnly, Outcome::refusedAsToncenterSaid},
        LostAnswerCase{"UsedSeqnoByAnOrderThatCarriesIt", Loss::usedSeqno, WalletState{"active", 2},
                       WalletState{"active", 3}, 2, Recent::anotherTookOurs, Outcome::numberTaken},
        LostAnswerCase{"FirstMessageDeployedTheWallet", Loss::dropped, WalletState{"uninitialized", std::nullopt},
                       WalletState{"active", 1}, std::nullopt, Recent::ours, Outcome::sent},
        LostAnswerCase{"FoundByItsOrder", Loss::dropped, WalletState{"active", 4}, WalletState{"active", 5}, 4,
                       Recent::oursByItsOrder, Outcome::sent},
        LostAnswerCase{"TakenButSentNothingOut", Loss::dropped, WalletState{"active", 2}, WalletState{"active", 3}, 2,
                       Recent::oursSentNothing, Outcome::sentNothing},
        LostAnswerCase{"FirstMessageTakenButSentNothingOut", Loss::gatewayPage,
                       WalletState{"uninitialized", std::nullopt}, WalletState{"active", 1}, std::nullopt,
                       Recent::oursSentNothing, Outcome::sentNothing},
        LostAnswerCase{"AnotherMessageTookTheNumber", Loss::dropped, WalletState{"active", 2}, WalletState{"active", 3},
                       2, Recent::anotherTookOurs, Outcome::numberTaken},
        LostAnswerCase{"AnotherMessageTookTheFirstNumber", Loss::timedOut, WalletState{"uninitialized", std::nullopt},
                       WalletState{"active", 1}, std::nullopt, Recent::anotherTookOurs, Outcome::numberTaken},
        LostAnswerCase{"AnotherDeviceUsedTheNumber", Loss::dropped, WalletState{"active", 2}, WalletState{"active", 3},
                       2, Recent::othersOnly, Outcome::unknown},
        LostAnswerCase{"PastOursButNoAnswerOnTransactions", Loss::dropped, WalletState{"active", 2},
                       WalletState{"active", 3}, 2, Recent::noAnswer, Outcome::unknown},
        LostAnswerCase{"TimedOutNotYet", Loss::timedOut, WalletState{"active", 2}, WalletState{"active", 2}, 2,
                       Recent::notAsked, Outcome::unknown},
        LostAnswerCase{"GatewayPageNotYet", Loss::gatewayPage, WalletState{"active", 2}, WalletState{"active", 2}, 2,
                       Recent::notAsked, Outcome::unknown},
        LostAnswerCase{"StillUndeployed", Loss::dropped, WalletState{"uninitialized", std::nullopt},
                       WalletState{"uninitialized", std::nullopt}, std::nullopt, Recent::notAsked, Outcome::unknown},
        LostAnswerCase{"NoAnswerToTheLookUpEither", Loss::dropped, WalletState{"active", 2}, std::nullopt, 2,
                       Recent::notAsked, Outcome::unknown}),
    [](const ::testing::TestParamInfo<LostAnswerCase>& info) { return std::string(info.param.name); });

TEST_F(TONSendTest, UsdtSendGoesToTheOwnJettonWalletWithTheTransferRequest)
{
    // configure(true) puts the service on mainnet for USDT, as the mainnet and jetton paths show.
    configure(true);
    server.enqueue("GET", jettonPath(), json(jettonWallets("5000000")));
    const auto prepared = service.estimateSend(recipient, 2'500'000, true);
    // Clears the estimate's jetton read from the log; the clock's sleeps are not cleared, which is
    // why there are three of them below.
    server.clearLog();
    server.enqueue("GET", statePath("mainnet"), json(walletInfo("1000000000", "active", 9)));
    server.enqueue("GET", jettonPath(), json(jettonWallets("5000000")));
    server.enqueue("POST", sendPath("mainnet"), json({{"ok", true}, {"result", nlohmann::json::object()}}));
    EXPECT_EQ(sendOk(prepared), ownAddress);
    const auto log = server.received();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].path, statePath("mainnet"));
    EXPECT_EQ(log[1].path, jettonPath());
    EXPECT_EQ(log[2].path, sendPath("mainnet"));
    // The estimate's request, then three more, each waiting out the spacing.
    const auto sleeps = clock->sleeps();
    ASSERT_EQ(sleeps.size(), 3u);
    for (const auto& sleep : sleeps) {
        EXPECT_EQ(sleep, 1100ms);
    }

    const auto m = decodeSent();
    ASSERT_TRUE(m.is_object());
    EXPECT_EQ(m["signatureValid"], true);
    EXPECT_EQ(m["seqno"], 9);
    const auto& message = m["messages"][0];
    EXPECT_EQ(message["mode"], 3);
    // The transfer goes, bounceable, to the own jetton wallet. The jetton transfer names the
    // recipient, and the own wallet as responseDestination, with the amount given to estimateSend.
    EXPECT_EQ(message["dest"], jettonWalletRaw);
    EXPECT_EQ(message["bounce"], true);
    EXPECT_EQ(message["value"], "70000000");
    const auto& j = message["jetton"];
    EXPECT_EQ(j["op"], 0x0f8a7ea5);
    EXPECT_EQ(j["queryId"], "0");
    EXPECT_EQ(j["amount"], "2500000");
    EXPECT_EQ(j["destination"], recipientRaw);
    EXPECT_EQ(j["responseDestination"], ownRaw);
    EXPECT_TRUE(j["customPayload"].is_null());
    EXPECT_EQ(j["forwardTonAmount"], "1");
    EXPECT_EQ(j["forwardPayload"]["inRef"], false);
    EXPECT_EQ(j["forwardPayload"]["bits"], 0);
}

TEST_F(TONSendTest, UsdtSendWithoutAJettonWalletBroadcastsNothing)
{
    configure(true);
    server.enqueue("GET", jettonPath(), json(jettonWallets("5000000")));
    const auto prepared = service.estimateSend(recipient, 1, true);
    server.enqueue("GET", statePath("mainnet"), json(walletInfo("1", "active", 1)));
    // The send rereads the jetton wallet rather than relying on the estimate, and an empty list
    // ends it as an internal error before any broadcast.
    server.enqueue("GET", jettonPath(), json({{"jetton_wallets", nlohmann::json::array()}}));
    EXPECT_EQ(walletErrorOf([&] { sendOk(prepared); }), WalletError::internalError("USDT jetton wallet not found."));
    for (const auto& r : server.received()) {
        EXPECT_EQ(r.method, "GET");
    }
}

TEST_F(TONSendTest, JettonLookupFailuresPassThroughEstimateAndSend)
{
    configure(true);
    server.enqueue("GET", jettonPath(), json(jettonWallets("5000000")));
    const auto prepared = service.estimateSend(recipient, 1, true);
    FakeHttpServer::Reply dropped = json(jettonWallets("5000000"));
    dropped.closeConnection = true;
    // Each reply is tried on the estimate and on the send: a dropped connection passes through as
    // HttpTransportError, a 429 HTML page fails as unreadable data, and a JSON array fails as a
    // malformed response.
    const FakeHttpServer::Reply replies[] = {dropped, text("<html>429</html>", 429), json(nlohmann::json::array())};
    const char* expected[] = {nullptr, "The data couldn't be read because it isn't in the correct format.",
                              "Network error: Malformed toncenter response."};
    for (std::size_t i = 0; i < 3; ++i) {
        for (bool sending : {false, true}) {
            if (sending) {
                // A send reads the state before the jetton wallet, so it needs that reply first.
                server.enqueue("GET", statePath("mainnet"), json(walletInfo("1", "active", 1)));
            }
            server.enqueue("GET", jettonPath(), replies[i]);
            try {
                if (sending) {
                    sendOk(prepared);
                } else {
                    service.estimateSend(recipient, 1, true);
                }
                // Reached only when neither the estimate nor the send threw.
                ADD_FAILURE() << "no error " << i;
            } catch (const HttpTransportError&) {
                EXPECT_EQ(expected[i], nullptr) << i;
            } catch (const std::exception& e) {
                ASSERT_NE(expected[i], nullptr) << i;
                EXPECT_STREQ(e.what(), expected[i]) << i;
            }
        }
    }
    for (const auto& r : server.received()) {
        EXPECT_EQ(r.method, "GET") << "nothing was broadcast";
    }
}

TEST_F(TONSendTest, AJettonWalletThatIsNotTheAccountsIsRefused)
{
    configure(true);
    const WalletError refused =
        WalletError::rpc("toncenter named a USDT jetton wallet that does not belong to this account.");
    // Both a foreign contract and the recipient's own address are refused as this account's jetton
    // wallet.
    for (const std::string& foreign : {std::string(foreignContractRaw), std::string(recipientRaw)}) {
        server.enqueue("GET", jettonPath(), json(jettonWallets("5000000", foreign)));
        EXPECT_EQ(walletErrorOf([&] { service.estimateSend(recipient, 1, true); }), refused) << foreign;
    }
    // The own wallet in its user-friendly form is fine.
    server.enqueue("GET", jettonPath(), json(jettonWallets("5000000", jettonWalletFriendly)));
    const auto prepared = service.estimateSend(recipient, 1, true);
    // Reviewed against an honest answer, redirected when sending.
    server.enqueue("GET", statePath("mainnet"), json(walletInfo("1", "active", 1)));
    server.enqueue("GET", jettonPath(), json(jettonWallets("5000000", foreignContractRaw)));
    EXPECT_EQ(walletErrorOf([&] { sendOk(prepared); }), refused);
    for (const auto& r : server.received()) {
        EXPECT_EQ(r.method, "GET") << "nothing was broadcast";
    }
}

TEST_F(TONSendTest, RefusalsBeforeAnyRequest)
{
    // Not configured.
    {
        // This second service is never configured; configure() below sets up the fixture's
        // service, which prepares the send.
        TONService other{std::make_shared<CurlHttpClient>(), preferences, clock,
                         TONService::Endpoints{server.baseUrl() + "/mainnet", server.baseUrl() + "/testnet"}};
        configure();
        const auto prepared = service.estimateSend(recipient, 1, false);
        EXPECT_EQ(walletErrorOf([&] { other.send(prepared, SecureString(testPhrase)); }),
                  WalletError::internalError("TON not configured."));
    }
    const auto prepared = service.estimateSend(recipient, 1, false);
    // A phrase that is not one.
    EXPECT_EQ(walletErrorOf([&] { service.send(prepared, SecureString("abandon about")); }).kind(),
              WalletError::Kind::invalidMnemonic);
    // A valid phrase of another account.
    const SecureString other("legal winner thank year wave sausage worth useful legal winner thank yellow");
    EXPECT_EQ(walletErrorOf([&] { service.send(prepared, other); }),
              WalletError::internalError("The recovery phrase does not belong to this TON account."));
    // Reviewed on testnet, now on mainnet.
    service.switchNetwork(Network::mainnet);
    EXPECT_EQ(
        walletErrorOf([&] { sendOk(prepared); }),
        WalletError::internalError("The TON network changed after this send was reviewed. Review the send again."));
    // A USDT send reviewed on mainnet, now on testnet.
    server.enqueue("GET", jettonPath(), json(jettonWallets("5")));
    const auto usdt = service.estimateSend(recipient, 1, true);
    // Clearing the log drops the USDT estimate's jetton read, so the count covers only the refused
    // send.
    server.clearLog();
    service.switchNetwork(Network::testnet);
    EXPECT_EQ(
        walletErrorOf([&] { sendOk(usdt); }),
        WalletError::internalError("The TON network changed after this send was reviewed. Review the send again."));
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(TONSendTest, ClockOutsideTheExpiryRangeFailsWithoutBroadcast)
{
    configure();
    const auto prepared = service.estimateSend(recipient, 1, false);
    // 2^32 seconds, so validUntil (now plus 300) no longer fits 32 bits. The state read still
    // happens, as the count of one shows, and the check comes before signing.
    clock->setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(4'294'967'296LL)));
    server.enqueue("GET", statePath("testnet"), json(walletInfo("1", "active", 1)));
    EXPECT_EQ(walletErrorOf([&] { sendOk(prepared); }),
              WalletError::internalError("The system clock is outside the range of a TON transfer's expiry."));
    EXPECT_EQ(server.receivedCount(), 1u);
}

TEST_F(TONSendTest, OurMessagesDeployPayAndRefuseReplaysOnTheEmulator)
{
    configure();
    const auto first = service.estimateSend(recipient, 1'000'000'000, false);
    const auto second = service.estimateSend(recipient, 250'000'000, false);
    // The first send sees an uninitialized wallet and the second sees sequence number 1, the state
    // the first would leave.
    server.enqueue("GET", statePath("testnet"), json(walletInfo("0", "uninitialized")));
    server.enqueue("POST", sendPath("testnet"), json({{"ok", true}, {"result", nlohmann::json::object()}}));
    sendOk(first);
    server.enqueue("GET", statePath("testnet"), json(walletInfo("1", "active", 1)));
    server.enqueue("POST", sendPath("testnet"), json({{"ok", true}, {"result", nlohmann::json::object()}}));
    sendOk(second);
    const std::string boc0 = sentBoc(0);
    const std::string boc1 = sentBoc(1);
    // The emulator runs 5 s after signing, inside the 300 s validity, on a wallet funded with
    // 5000000000. It replays the second and then the first message after both were taken.
    const nlohmann::json input = {{"now", wallSeconds + 5},
                                  {"fund", "5000000000"},
                                  {"steps", {{{"boc", boc0}}, {{"boc", boc1}}, {{"boc", boc1}}, {{"boc", boc0}}}}};
    const auto answer = runOracle("sandbox", input);
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["wallet"], ownRaw);
    const auto& r = answer["results"];
    ASSERT_EQ(r.size(), 4u);
    // seqno 0: deploys the wallet and pays exactly the amount (fees paid separately), not bounceable.
    EXPECT_EQ(r[0]["accepted"], true);
    EXPECT_EQ(r[0]["walletState"], "active");
    EXPECT_EQ(r[0]["seqnoAfter"], 1);
    EXPECT_EQ(r[0]["walletTx"]["computeSuccess"], true);
    EXPECT_EQ(r[0]["walletTx"]["actionSuccess"], true);
    ASSERT_EQ(r[0]["delivered"].size(), 1u);
    EXPECT_EQ(r[0]["delivered"][0]["to"], recipientRaw);
    EXPECT_EQ(r[0]["delivered"][0]["value"], "1000000000");
    EXPECT_EQ(r[0]["delivered"][0]["bounce"], false);
    // seqno 1: accepted.
    EXPECT_EQ(r[1]["accepted"], true);
    EXPECT_EQ(r[1]["seqnoAfter"], 2);
    EXPECT_EQ(r[1]["delivered"][0]["value"], "250000000");
    // Replays: refused, nothing changes.
    EXPECT_EQ(r[2]["accepted"], false);
    EXPECT_EQ(r[2]["seqnoAfter"], 2);
    EXPECT_EQ(r[3]["accepted"], false);
    EXPECT_EQ(r[3]["seqnoAfter"], 2);
}

// What a look-up meets when the wallet cannot pay: it takes the message and its number, and mode 3
// skips the transfer, so the transaction sends nothing out.
TEST_F(TONSendTest, AWalletThatCannotPayTakesTheNumberAndSendsNothingOutOnTheEmulator)
{
    configure();
    // The emulated wallet is funded with 50000000, less than the 1'000'000'000 the message asks it
    // to send.
    const auto prepared = service.estimateSend(recipient, 1'000'000'000, false);
    server.enqueue("GET", statePath("testnet"), json(walletInfo("0", "uninitialized")));
    server.enqueue("POST", sendPath("testnet"), json({{"ok", true}, {"result", nlohmann::json::object()}}));
    sendOk(prepared);
    const auto answer =
        runOracle("sandbox", {{"now", wallSeconds + 5}, {"fund", "50000000"}, {"steps", {{{"boc", sentBoc()}}}}});
    ASSERT_TRUE(answer.is_object());
    const auto& r = answer["results"][0];
    EXPECT_EQ(r["accepted"], true);
    EXPECT_EQ(r["seqnoAfter"], 1);
    EXPECT_EQ(r["walletTx"]["computeSuccess"], true);
    EXPECT_TRUE(r["walletTx"]["outMessages"].empty());
    EXPECT_TRUE(r["delivered"].empty());
}
