/*
 * Tests SolanaService::send against FakeSolanaRpc, a scripted JSON-RPC server with one path per
 * endpoint that records every call, so tests can check the exact methods, their order and the
 * request bodies. SetUp scripts both network paths with a fixed blockhash, an absent recipient
 * account, a rent value and accepted submissions, so the submitted transactions can match fixture
 * bytes exactly. Prepared sends are built directly rather than through estimateSend, which lets
 * tests hand send reviews that are stale or mismatched. The last two tests cover a submission
 * whose answer is lost or never arrives, and show which cases lead to a getSignatureStatuses
 * look-up and what each outcome becomes.
 */
#include "Chains/Hd/Base58.h"
#include "Chains/Solana/ProgramAddress.h"
#include "Chains/Solana/Programs.h"
#include "Chains/Solana/SolanaError.h"
#include "Models/SendOutcomeUnknown.h"
#include "Models/WalletError.h"
#include "Platform/Base64.h"
#include "Platform/Preferences.h"
#include "Services/SolanaService.h"
#include "Utils/Hex.h"
#include "fakes/FakeSolanaRpc.h"
#include "fakes/Gate.h"
#include "fakes/SendEnding.h"
#include "fakes/SolanaFixtures.h"
#include "fakes/UntrustedHttpsServer.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <future>

using namespace tarnwell;
using nlohmann::json;
using tarnwell::testing::FakeHttpServer;
using tarnwell::testing::FakeSolanaRpc;
using tarnwell::testing::Gate;
using tarnwell::testing::messageOf;
using tarnwell::testing::solanaFixtures;
using PreparedSOLSend = SolanaService::PreparedSOLSend;

namespace {

const std::string phrase = solanaFixtures()["phrase"].get<std::string>();

std::string text(const json& j) { return j.get<std::string>(); }
// The fixture's transaction section: the recipient, the blockhash, and for each case the exact
// transaction hex and signature that send must produce.
const json& tx() { return solanaFixtures()["transactions"]; }
std::string recipient() { return text(tx()["recipient"]); }

class SolanaSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both network paths get the same answers, so a test that switches network still finds a
        // working node; /fallback is left unscripted.
        for (const char* path : {"/mainnet", "/devnet"}) {
            // The fixed blockhash goes into the signed message, which is what lets the submitted
            // bytes equal the fixture transaction.
            node.result(
                path, "getLatestBlockhash",
                FakeSolanaRpc::withContext({{"blockhash", text(tx()["blockhash"])}, {"lastValidBlockHeight", 9}}));
            // A null account value means the account does not exist: the recipient passes as an
            // unused wallet and, for USDC, its token account has to be created.
            node.result(path, "getAccountInfo", FakeSolanaRpc::withContext(nullptr));
            node.result(path, "getMinimumBalanceForRentExemption", 2039280);
            node.acceptSends(path);
        }
    }

    FakeSolanaRpc node;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    SolanaService service{defaultHttpClient(), preferences,
                          SolanaService::Endpoints{node.url("/mainnet"), node.url("/fallback"), node.url("/devnet")}};

    // Fields run recipient, amount, USDC flag, estimated fee, creates-token-account flag, network.
    // A SOL review carries the 5000 one-signature fee; a USDC review carries 2039280 rent + 5000 =
    // 2044280 and the creation flag, matching SetUp's absent account.
    static PreparedSOLSend sol(std::uint64_t lamports, sol::Network network = sol::Network::devnet)
    {
        return {recipient(), lamports, false, 5000, false, network};
    }
    static PreparedSOLSend usdc(std::uint64_t units, sol::Network network = sol::Network::devnet)
    {
        return {recipient(), units, true, 2044280, true, network};
    }
    // Decodes the base64 transaction of the first recorded sendTransaction into bare hex for
    // comparison with the fixture; returns empty when nothing was submitted.
    std::string submittedHex()
    {
        for (const auto& call : node.calls())
            if (call.method == "sendTransaction") return Hex::bare(*base64::decode(text(call.params[0])));
        return "";
    }
};

} // namespace

// send works from the phrase it is given, so a SOL send needs no configure. It checks the
// recipient account, fetches a blockhash and submits, with no rent query since nothing is created.
TEST_F(SolanaSendTest, SolSendWorksBeforeConfigureAndMakesNoRentQuery)
{
    std::string signature = service.send(sol(1234567), phrase);
    EXPECT_EQ(signature, hd::base58::encode(*Hex::data(text(tx()["solTransfer"]["signature"]))));
    EXPECT_EQ(submittedHex(), text(tx()["solTransfer"]["transaction"]));
    EXPECT_EQ(node.methods(), (std::vector<std::string>{"/devnet getAccountInfo", "/devnet getLatestBlockhash",
                                                        "/devnet sendTransaction"}));
    auto calls = node.calls();
    // Request ids count up from 1, so the third request carries id 3; the transaction goes as
    // base64 with preflight commitment confirmed.
    EXPECT_EQ(calls[2].body, R"({"id":3,"jsonrpc":"2.0","method":"sendTransaction","params":[")"
                                 + base64::encode(*Hex::data(text(tx()["solTransfer"]["transaction"])))
                                 + R"(",{"encoding":"base64","preflightCommitment":"confirmed"}]})");
}

// A USDC send asks the rent itself first, then looks up two accounts, the second being the
// recipient's token account, before fetching the blockhash and submitting.
TEST_F(SolanaSendTest, UsdcSendCreatesTheMissingAccountAndAsksTheRent)
{
    service.configure(phrase);
    EXPECT_EQ(service.send(usdc(2500000), phrase),
              hd::base58::encode(*Hex::data(text(tx()["usdcCreateAndTransfer"]["signature"]))));
    EXPECT_EQ(submittedHex(), text(tx()["usdcCreateAndTransfer"]["transaction"]));
    EXPECT_EQ(node.methods(), (std::vector<std::string>{"/devnet getMinimumBalanceForRentExemption",
                                                        "/devnet getAccountInfo", "/devnet getAccountInfo",
                                                        "/devnet getLatestBlockhash", "/devnet sendTransaction"}));
    EXPECT_EQ(
        node.calls()[0].body,
        R"({"id":1,"jsonrpc":"2.0","method":"getMinimumBalanceForRentExemption","params":[165,{"commitment":"confirmed"}]})");
}

// Neither a node error nor an unreadable answer to the rent query stops the send. Both give the
// same submitted bytes as the success case, so the rent figure does not enter the transaction.
TEST_F(SolanaSendTest, UsdcSendGoesAheadWhenTheRentQueryFails)
{
    service.configure(phrase);
    node.error("/devnet", "getMinimumBalanceForRentExemption", -32000, "rent broke");
    service.send(usdc(2500000), phrase);
    EXPECT_EQ(submittedHex(), text(tx()["usdcCreateAndTransfer"]["transaction"]));
    // Clearing the recorded calls makes submittedHex find this second submission rather than the
    // first one.
    node.clear();
    node.reply("/devnet", "getMinimumBalanceForRentExemption", {200, "not json"});
    service.send(usdc(2500000), phrase);
    EXPECT_EQ(submittedHex(), text(tx()["usdcCreateAndTransfer"]["transaction"]));
}

// A USDC send needs the configured wallet and stops before asking the node anything.
TEST_F(SolanaSendTest, UsdcSendBeforeConfigureFailsBeforeAnyRequest)
{
    EXPECT_EQ(messageOf([&] { service.send(usdc(1), phrase); }), "Solana not configured.");
    EXPECT_EQ(node.calls().size(), 0u);
}

// The network stored in the review is compared with the current one before any request. A mismatch
// is refused with both networks' display names, in either direction and for both SOL and USDC.
TEST_F(SolanaSendTest, ASendReviewedOnAnotherNetworkIsRefusedBeforeAnyRequest)
{
    service.configure(phrase);
    service.switchNetwork(sol::Network::mainnet);
    for (const PreparedSOLSend& prepared : {sol(1), usdc(1)})
        EXPECT_EQ(messageOf([&] { service.send(prepared, phrase); }),
                  "This transfer was reviewed on Solana Devnet, but the wallet is now on Solana. Review it again "
                  "before sending.");
    service.switchNetwork(sol::Network::devnet);
    EXPECT_EQ(messageOf([&] { service.send(sol(1, sol::Network::mainnet), phrase); }),
              "This transfer was reviewed on Solana, but the wallet is now on Solana Devnet. Review it again before "
              "sending.");
    EXPECT_EQ(node.calls().size(), 0u);
}

// On mainnet every call goes to /mainnet. The third call, the second account lookup, is for the
// recipient's mainnet token account, and the submitted bytes contain the own mainnet token
// account's key as the source.
TEST_F(SolanaSendTest, MainnetSendsUseTheMainnetEndpointAndMint)
{
    service.configure(phrase);
    service.switchNetwork(sol::Network::mainnet);
    service.send(usdc(5, sol::Network::mainnet), phrase);
    for (const auto& call : node.calls()) EXPECT_EQ(call.path, "/mainnet");
    auto mainnetMint = sol::PublicKey::parse(sol::Network(sol::Network::mainnet).usdcMint());
    auto ata =
        sol::associatedTokenAddress(sol::PublicKey::parse(recipient()), mainnetMint, sol::programs::tokenProgram);
    EXPECT_EQ(node.calls()[2].params[0], ata.toBase58());
    // The source is the own mainnet token account.
    EXPECT_NE(
        submittedHex().find(Hex::bare(
            sol::PublicKey::parse(text(solanaFixtures()["associatedTokenAccounts"]["mainnet"]["address"])).view())),
        std::string::npos);
}

// Rows run in order against the same node without clearing it, so each script builds on the ones
// before. 'lookup fails' leaves getAccountInfo erroring until 'blockhash unreadable' restores it,
// and 'submission refused' restores the blockhash broken by the row before; reordering the rows
// changes which stage fails.
TEST_F(SolanaSendTest, FailuresPassThroughWithTheirOwnText)
{
    service.configure(phrase);
    struct Row {
        const char* what;
        std::function<void()> script;
        PreparedSOLSend prepared;
        std::string message;
    };
    std::string address = *service.publicAddress();
    std::vector<Row> rows = {
        {"phrase", [] {}, sol(1), "Invalid recovery phrase."},
        {"to self",
         [] {},
         {address, 1, false, 5000, false, sol::Network::devnet},
         "You cannot send to your own address."},
        {"usdc to self",
         [] {},
         {address, 1, true, 5000, false, sol::Network::devnet},
         "You cannot send to your own address."},
        {"not a wallet",
         [&] {
             node.result("/devnet", "getAccountInfo",
                         FakeSolanaRpc::withContext(
                             FakeSolanaRpc::accountValue("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", {})));
         },
         sol(1),
         "The recipient is not a wallet account: it belongs to program TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA."},
        {"usdc to a token account",
         [&] {
             node.result("/devnet", "getAccountInfo",
                         FakeSolanaRpc::withContext(
                             FakeSolanaRpc::accountValue("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", {})));
         },
         usdc(1), "The recipient is a token account, not a wallet address."},
        {"lookup fails", [&] { node.error("/devnet", "getAccountInfo", -32005, "Node is behind by 42 slots"); }, sol(1),
         "Node is behind by 42 slots"},
        {"blockhash unreadable",
         [&] {
             node.result("/devnet", "getAccountInfo", FakeSolanaRpc::withContext(nullptr));
             node.reply("/devnet", "getLatestBlockhash", {200, "{]"});
         },
         sol(1), "The Solana node sent an answer that could not be read."},
        {"submission refused",
         [&] {
             node.result(
                 "/devnet", "getLatestBlockhash",
                 FakeSolanaRpc::withContext({{"blockhash", text(tx()["blockhash"])}, {"lastValidBlockHeight", 9}}));
             node.error(
                 "/devnet", "sendTransaction", -32002,
                 "Transaction simulation failed: Attempt to debit an account but found no record of a prior credit.");
         },
         sol(1), "Transaction simulation failed: Attempt to debit an account but found no record of a prior credit."},
        {"submission status",
         [&] {
             node.reply("/devnet", "sendTransaction", {400, "Bad Request", "text/plain"});
         },
         usdc(1), "The Solana node answered with HTTP status 400."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.script();
        // Only the 'phrase' row signs with a two-word phrase, which send refuses as invalid.
        std::string usedPhrase = std::string(row.what) == "phrase" ? "abandon about" : phrase;
        EXPECT_EQ(messageOf([&] { service.send(row.prepared, usedPhrase); }), row.message);
    }
    // None of the failures changed the configured address or the selected network.
    EXPECT_EQ(service.publicAddress(), address);
    EXPECT_EQ(service.currentNetwork(), sol::Network::devnet);
}

// The lookup handler switches the service to mainnet in mid-send. The send still finishes on
// devnet, with every call on /devnet and a transaction submitted, while the service itself stays
// switched to mainnet.
TEST_F(SolanaSendTest, ASwitchDuringTheSendDoesNotMoveItToTheOtherNetwork)
{
    service.configure(phrase);
    node.on("/devnet", "getAccountInfo", [&](const json&, const json& id) {
        service.switchNetwork(sol::Network::mainnet);
        return FakeSolanaRpc::resultReply(id, FakeSolanaRpc::withContext(nullptr));
    });
    service.send(usdc(7), phrase);
    EXPECT_EQ(service.currentNetwork(), sol::Network::mainnet);
    EXPECT_EQ(submittedHex().empty(), false);
    for (const auto& call : node.calls()) EXPECT_EQ(call.path, "/devnet");
}

// A submission that went out and whose answer was lost (a dropped connection, also after the
// node held it) is looked up by its signature before it is called failed; one that never reached
// the node, or that the node refused, is a failure as it was.
TEST_F(SolanaSendTest, ASubmissionWhoseAnswerIsLostIsLookedUpByItsSignature)
{
    // The signature that sol(1234567) produces; every row that succeeds must return it.
    const std::string signature = hd::base58::encode(*Hex::data(text(tx()["solTransfer"]["signature"])));
    const json seen = {{"slot", 5}, {"confirmations", nullptr}, {"err", nullptr}, {"confirmationStatus", "confirmed"}};
    const json failed = {{"slot", 5}, {"err", {{"InstructionError", {0, "Custom"}}}}};
    using Reason = SendOutcomeUnknown::Reason;
    // The three unknown-outcome texts: one without a signature for when the look-up itself was
    // lost, notKnownYet for when the look-up answered with no status, and heldByServer for when
    // the node reported the transaction already processed or its blockhash gone but the look-up
    // could not settle it.
    const std::string unknown = SendOutcomeUnknown("transaction " + signature).what();
    const std::string notKnown = SendOutcomeUnknown("transaction " + signature, signature, Reason::notKnownYet).what();
    const std::string heldByServer =
        SendOutcomeUnknown("transaction " + signature, signature, Reason::heldByServer).what();
    // After hold(), each pass() in a handler waits until the test calls releaseOne(), and
    // arrived() counts the passes so far; this keeps a submission open at the node before its
    // connection is dropped.
    Gate held; // a submission the node holds until the test lets it lose its connection
    held.hold();
    const FakeHttpServer::Reply dropped{.dropWithoutAnswer = true};
    const auto heldThenDropped = [&held, dropped](const json&, const json&) {
        held.pass();
        return dropped;
    };
    struct Row {
        const char* what;
        FakeSolanaRpc::Responder submission;
        std::optional<json> status; // none: the look-up is dropped too
        std::string outcome;        // the signature, or the error's text
        bool looksUp = true;
        bool held = false; // the submission is held until released
    };
    const auto drop = [&](const json&, const json&) { return dropped; };
    // A JSON-RPC error with code -32002 and the given text, sent over HTTP 200.
    const auto refuseWith = [](std::string message) {
        return [message](const json&, const json& id) {
            return FakeHttpServer::Reply{
                200, json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", -32002}, {"message", message}}}}.dump()};
        };
    };
    const auto status = [](int code) {
        return [code](const json&, const json&) {
            return FakeHttpServer::Reply{code, "<html>gateway</html>", "text/html"};
        };
    };
    const auto unreadable = [](const json&, const json&) { return FakeHttpServer::Reply{200, "{\"jsonrpc\":"}; };
    // A gateway that words its time-out as a JSON-RPC error is still a gateway.
    const auto gatewayError = [](const json&, const json& id) {
        return FakeHttpServer::Reply{
            504,
            json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", -32000}, {"message", "upstream request timeout"}}}}
                .dump()};
    };
    // A node whose answer names another signature answers about another transaction.
    const auto namesAnother = [](const json&, const json& id) {
        // A success whose result is the signature of 64 bytes of 7, which does not match the one
        // sent.
        return FakeSolanaRpc::resultReply(id, hd::base58::encode(Bytes(64, 7)));
    };
    const std::string debit =
        "Transaction simulation failed: Attempt to debit an account but found no record of a prior credit.";
    const std::string processed = "Transaction simulation failed: This transaction has already been processed";
    // In rows that end in a look-up, its answer decides: a confirmed status returns the signature,
    // a failed one becomes a failure text, and no status becomes notKnown. Only the debit refusal
    // and the HTTP 400 end at once without a look-up. An already-processed or blockhash-not-found
    // refusal whose look-up is dropped becomes heldByServer, while a blockhash-not-found refusal
    // whose look-up finds nothing keeps the node's own text.
    std::vector<Row> rows = {
        {"dropped, then found", drop, seen, signature},
        {"dropped, not found", drop, json(nullptr), notKnown},
        {"dropped, the look-up dropped too", drop, std::nullopt, unknown},
        {"dropped, found failed", drop, failed, "The transaction " + signature + " failed on the network."},
        {"held, then dropped, then found", heldThenDropped, seen, signature, true, true},
        {"held, then dropped, not found", heldThenDropped, json(nullptr), notKnown, true, true},
        {"taken under another signature, then found", namesAnother, seen, signature},
        {"taken under another signature, not found", namesAnother, json(nullptr), notKnown},
        {"a gateway's 502, then found", status(502), seen, signature},
        {"a gateway's 503, not found", status(503), json(nullptr), notKnown},
        {"a gateway's 504, the look-up dropped too", status(504), std::nullopt, unknown},
        {"an unreadable answer, then found", unreadable, seen, signature},
        {"already processed: this very one", refuseWith(processed), seen, signature},
        {"already processed, no status yet", refuseWith(processed), json(nullptr), heldByServer},
        {"already processed, the look-up dropped", refuseWith(processed), std::nullopt, heldByServer},
        {"a gateway's 504 worded as an error, not found", gatewayError, json(nullptr), notKnown},
        {"a gateway's 504 worded as an error, then found", gatewayError, seen, signature},
        {"a node's time-out worded as an error, not found", refuseWith("upstream request timeout"), json(nullptr),
         notKnown},
        {"a node's time-out worded as an error, then found", refuseWith("Request timed out"), seen, signature},
        {"blockhash not found, and not ours", refuseWith("Blockhash not found"), json(nullptr), "Blockhash not found"},
        {"blockhash not found, the look-up dropped", refuseWith("Blockhash not found"), std::nullopt, heldByServer},
        {"refused", refuseWith(debit), seen, debit, false},
        {"a client error", status(400), seen, "The Solana node answered with HTTP status 400.", false},
    };
    SolanaService quick{defaultHttpClient(), preferences,
                        SolanaService::Endpoints{node.url("/mainnet"), node.url("/fallback"), node.url("/devnet"),
                                                 std::chrono::milliseconds(3000)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row clears the record and scripts its own submission and look-up answers.
        node.clear();
        node.on("/devnet", "sendTransaction", row.submission);
        node.on("/devnet", "getSignatureStatuses", [&](const json&, const json& id) {
            if (!row.status) return dropped;
            return FakeSolanaRpc::resultReply(id, FakeSolanaRpc::withContext(json::array({*row.status})));
        });
        // arrived() counts across all rows, so a held row waits for one pass more than have
        // happened before it.
        const std::size_t arrivals = held.arrived() + 1;
        EXPECT_EQ(messageOf([&] {
                      // send runs on another thread because in a held row the test thread must
                      // release the gate while send is still waiting on the node.
                      auto sending = std::async(std::launch::async, [&] { return quick.send(sol(1234567), phrase); });
                      if (row.held) {
                          ASSERT_TRUE(held.waitForArrivals(arrivals));
                          held.releaseOne();
                      }
                      EXPECT_EQ(sending.get(), signature);
                  }),
                  row.outcome == signature ? "(no error)" : row.outcome);
        std::vector<std::string> methods = {"/devnet getAccountInfo", "/devnet getLatestBlockhash",
                                            "/devnet sendTransaction"};
        // The look-up comes after the submission and names only this signature, asking to search
        // the transaction history.
        if (row.looksUp) methods.push_back("/devnet getSignatureStatuses");
        EXPECT_EQ(node.methods(), methods);
        if (row.looksUp) {
            EXPECT_EQ(node.calls().back().params,
                      json::array({json::array({signature}), {{"searchTransactionHistory", true}}}));
        }
    }
}

// A submission that never reached a node (no connection, a failed TLS handshake), or that the
// person stopped, took nothing a look-up could find: it ends at once, and nothing is looked up.
TEST_F(SolanaSendTest, ASubmissionThatNeverReachedANodeOrWasStoppedIsNotLookedUp)
{
    // A TLS server the client will not trust; its received count at the end shows that no request
    // got through the failed handshake.
    tarnwell::testing::UntrustedHttpsServer untrusted;
    Gate held;
    enum class End { couldNotConnect, handshakeFailed, stopped };
    // Three ends for the submission: a 307 redirect to local port 9, where nothing answers; a
    // redirect to the untrusted server; or a handler that waits at the gate until the test
    // requests a stop.
    for (const End end : {End::couldNotConnect, End::handshakeFailed, End::stopped}) {
        SCOPED_TRACE(static_cast<int>(end));
        held.hold();
        node.clear();
        // The blockhash comes from a node that is there; the submission is sent on elsewhere.
        node.on("/devnet", "sendTransaction", [&, end](const json&, const json& id) {
            if (end == End::couldNotConnect)
                return FakeHttpServer::Reply{.status = 307, .headers = {{"Location", "http://127.0.0.1:9/"}}};
            if (end == End::handshakeFailed) return untrusted.redirect();
            held.pass();
            return FakeSolanaRpc::resultReply(id, "accepted");
        });
        std::stop_source stop;
        // sendOnItsOwn runs the send apart from the test thread and yields the text it ended with.
        auto sending = tarnwell::testing::sendOnItsOwn([&] { service.send(sol(1234567), phrase, stop.get_token()); });
        if (end == End::stopped) {
            ASSERT_TRUE(held.waitForArrivals(1));
            // The stop is requested only once the submission is held at the node, so it ends a
            // send already in flight.
            stop.request_stop();
        }
        EXPECT_EQ(sending.get(), end == End::couldNotConnect ? "Could not connect to the server."
                                 : end == End::handshakeFailed
                                     ? tarnwell::testing::UntrustedHttpsServer::handshakeFailure
                                     : "cancelled");
        // Opening the gate lets the held handler finish before the next round.
        held.open();
        // In all three ends the calls stop at the submission, and no getSignatureStatuses look-up
        // follows.
        EXPECT_EQ(node.methods(), (std::vector<std::string>{"/devnet getAccountInfo", "/devnet getLatestBlockhash",
                                                            "/devnet sendTransaction"}));
    }
    EXPECT_EQ(untrusted.receivedCount(), 0u);
}
