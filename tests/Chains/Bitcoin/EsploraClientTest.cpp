/*
 * Drives EsploraClient against in-process fake servers to pin down scanning, history paging,
 * request concurrency, checks on the answers, broadcast verdicts and transaction lookup. The Scan
 * fixture pairs a FakeEsplora serving signet paths with a fresh in-memory wallet, and its client
 * points at the fake's origin plus /signet/api. The fake records which addresses and paths were
 * asked for, so tests check the client's requests as well as its results. Tests that need scripted
 * replies use a bare FakeHttpServer, which returns handler replies or queued replies in order.
 * fullScan is given the wallet's scan request, a stop gap of 20 and a limit of 4 requests at once.
 */
#include "Chains/Bitcoin/EsploraClient.h"
#include "Chains/Bitcoin/BitcoinError.h"
#include "Chains/Bitcoin/BroadcastError.h"
#include "WalletFixture.h"
#include "fakes/FakeEsplora.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

using namespace tarnwell;
using namespace tarnwell::btc;
using namespace tarnwell::btc::fixture;
using tarnwell::testing::FakeEsplora;
using tarnwell::testing::FakeHttpServer;

namespace {

// Members are built in declaration order, so the fake server and the wallet exist before client
// reads the origin. ext and in give the wallet's external and internal addresses at index i.
struct Scan : ::testing::Test {
    FakeEsplora esplora{Network::signet};
    WalletStore store = WalletStore::inMemory();
    Wallet wallet = newWallet(store);
    EsploraClient client{esplora.origin() + "/signet/api", defaultHttpClient()};
    std::string ext(std::uint32_t i) { return wallet.descriptor(Keychain::external).address(i); }
    std::string in(std::uint32_t i) { return wallet.descriptor(Keychain::internal).address(i); }
};

} // namespace

TEST_F(Scan, FullScanFindsFundsUpToTheStopGapAndNotBeyond)
{
    // With a stop gap of 20, ext(0) and ext(20) are found. ext(21) to ext(40) make twenty empty
    // addresses in a row and end the external scan, so ext(41)'s funds stay unseen. That leaves
    // three transactions, counting the internal one.
    esplora.fund(ext(0), 1'000, 101);
    esplora.fund(ext(20), 2'000, 102); // 19 unused addresses before it: found
    esplora.fund(ext(41), 4'000, 103); // 20 unused before it: past the gap
    // A missing height leaves this payment unconfirmed.
    esplora.fund(in(3), 8'000, std::nullopt);
    esplora.setTipHeight(555);
    ScanUpdate u = client.fullScan(wallet.startFullScan(), 20, 4);
    EXPECT_EQ(u.tipHeight, 555u);
    EXPECT_EQ(u.txs.size(), 3u);
    EXPECT_EQ(u.lastActive.at(Keychain::external), 20u);
    // The internal scan goes on to in(23), twenty past its last used index 3, which the expected
    // set below mirrors.
    EXPECT_EQ(u.lastActive.at(Keychain::internal), 3u);

    // A multiset keeps repeats, so an address asked for twice would make the comparison fail.
    std::multiset<std::string> asked;
    for (const auto& a : esplora.queriedAddresses()) asked.insert(a);
    std::multiset<std::string> expected;
    for (std::uint32_t i = 0; i <= 40; ++i) expected.insert(ext(i));
    for (std::uint32_t i = 0; i <= 23; ++i) expected.insert(in(i));
    EXPECT_EQ(asked, expected); // each address once, none past the gap

    // The 1000 and 2000 sat confirmed payments give 3000. The unconfirmed 8000 sat sent to an
    // internal address counts as trusted pending.
    u.scannedAt = 1'800'000'000;
    wallet.applyUpdate(u);
    Balance b = wallet.balance();
    EXPECT_EQ(b.confirmed, 3'000u);
    EXPECT_EQ(b.trustedPending, 8'000u);
    // Applying the update reveals external addresses up to the last active one.
    EXPECT_EQ(wallet.lastRevealed(Keychain::external), 20u);
}

TEST_F(Scan, AtMostFourRequestsInFlightAndMoreThanOne)
{
    esplora.fund(ext(2), 1'000, 101);
    // The first answer waits until a second request is in flight, however slow the machine.
    std::mutex mutex;
    std::condition_variable secondArrived;
    int arrived = 0;
    // Every answer counts itself, wakes any waiter, then blocks until two answers have arrived or
    // 20 seconds pass. A client sending one request at a time would hold the first answer for the
    // full timeout and then show a peak of one.
    esplora.setBeforeAnswer([&] {
        std::unique_lock lock(mutex);
        ++arrived;
        secondArrived.notify_all();
        secondArrived.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= 2; });
    });
    client.fullScan(wallet.startFullScan(), 20, 4);
    // The peak must stay within the limit of 4 passed to fullScan and still prove that requests
    // really overlapped.
    EXPECT_LE(esplora.server().maxConcurrent(), 4);
    EXPECT_GT(esplora.server().maxConcurrent(), 1);
}

TEST_F(Scan, HistoriesArePagedThroughAndMempoolIncluded)
{
    // Sixty confirmed payments at heights 100 to 159, each with its own value, then three
    // unconfirmed ones, all to the same address.
    for (int i = 0; i < 60; ++i) esplora.fund(ext(0), 1'000 + i, 100 + i);
    for (int i = 0; i < 3; ++i) esplora.fund(ext(0), 50, std::nullopt);
    auto txs = client.addressTransactions(ext(0));
    EXPECT_EQ(txs.size(), 63u);
    std::set<std::string> ids;
    for (const auto& t : txs) ids.insert(t.tx.txid());
    EXPECT_EQ(ids.size(), 63u);
    // Only requests for further confirmed pages carry /txs/chain/ in their path, so the first
    // request for the address is not counted here.
    int chainPages = 0;
    for (const auto& r : esplora.server().received())
        if (r.path.find("/txs/chain/") != std::string::npos) ++chainPages;
    EXPECT_EQ(chainPages, 2); // 25 + 25 + 10
}

TEST_F(Scan, SyncAsksOnlyForTheGivenAddresses)
{
    esplora.fund(ext(1), 1'000, 101);
    esplora.fund(ext(5), 1'000, 101);
    // ext(5) is funded but not listed, so its payment must not appear; ext(1)'s payment is the one
    // transaction returned.
    SyncRequest request{{ext(0), ext(1), in(0)}};
    ScanUpdate u = client.sync(request, 4);
    EXPECT_EQ(u.txs.size(), 1u);
    std::multiset<std::string> asked;
    for (const auto& a : esplora.queriedAddresses()) asked.insert(a);
    EXPECT_EQ(asked, (std::multiset<std::string>{ext(0), ext(1), in(0)}));
}

TEST(EsploraClient, BadAnswersGiveClearErrors)
{
    WalletStore store = WalletStore::inMemory();
    Wallet wallet = newWallet(store);
    // good is a real address-history answer, captured from a funded FakeEsplora that is destroyed
    // when the block closes.
    std::string good;
    {
        FakeEsplora esplora(Network::signet);
        esplora.fund(wallet.descriptor(Keychain::external).address(0), 1000, 100);
        auto reply =
            defaultHttpClient()->send({"GET", esplora.origin() + "/signet/api/address/"
                                                  + wallet.descriptor(Keychain::external).address(0) + "/txs"});
        good = reply.body;
    }
    std::string wrongId = good;
    // Overwrites the first four characters of the first txid, so the transaction bytes no longer
    // hash to the stated id.
    wrongId.replace(wrongId.find("\"txid\":\"") + 8, 4, "ffff");
    std::string stringValue = good;
    // Wraps the first value field in quotes, turning a JSON number into a string. The opening
    // quote lands at v + 8, so the search for the closing position starts at the first digit, v +
    // 9, and the quote goes before the next comma or brace.
    auto v = stringValue.find("\"value\":");
    stringValue.insert(v + 8, "\"");
    stringValue.insert(stringValue.find_first_of(",}", v + 9), "\"");
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {200, "<html><body>Bad gateway</body></html>", "The Esplora server sent an answer that is not valid JSON."},
        {200, good.substr(0, good.size() / 2), "The Esplora server sent an answer that is not valid JSON."},
        {200, "{\"txid\":\"00\"}", "The Esplora server sent an answer in an unexpected form."},
        {200, "[1,2,3]", "The Esplora server sent an answer in an unexpected form."},
        {200, stringValue, "The Esplora server sent an answer in an unexpected form."},
        {200, wrongId, "The Esplora server sent a transaction whose id does not match its contents."},
        {503, "busy", "The Esplora server answered with HTTP status 503."},
    };
    // Each case gets its own server. It answers the tip height with 100 and every other GET with
    // the case's status and body, so the scan must reach an address history and reject it with the
    // exact message.
    for (const auto& c : cases) {
        FakeHttpServer server;
        server.on("GET", "*", [&](const FakeHttpServer::Request& r) {
            if (r.path.find("/blocks/tip/height") != std::string::npos)
                return FakeHttpServer::Reply{200, "100", "text/plain"};
            return FakeHttpServer::Reply{c.status, c.body, "text/html"};
        });
        EsploraClient client(server.baseUrl(), defaultHttpClient());
        try {
            client.fullScan(wallet.startFullScan(), 20, 4);
            // Reaching this line means fullScan accepted a bad answer.
            ADD_FAILURE() << "no error for " << c.body.substr(0, 40);
        } catch (const BitcoinError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(EsploraClient, BroadcastOutcomes)
{
    // A minimal transaction: one input spending output 0 of a fake id, and one 1000 sat output to
    // 22 zero bytes. It only has to serialize and yield an id.
    Transaction tx;
    TxIn in;
    in.prevout = {fakeTxid(1), 0};
    tx.inputs.push_back(in);
    tx.outputs.push_back({1000, Bytes(22, 0)});
    FakeHttpServer server;
    // Three replies are queued for POST /tx and handed out one per broadcast, in this order:
    // accepted, refused for fee, already mined.
    server.enqueue("POST", "/tx", {200, tx.txid(), "text/plain"});
    server.enqueue(
        "POST", "/tx",
        {400, "sendrawtransaction RPC error: {\"code\":-26,\"message\":\"min relay fee not met\"}", "text/plain"});
    server.enqueue("POST", "/tx",
                   {400,
                    "sendrawtransaction RPC error: {\"code\":-27,\"message\":\"Transaction already in block chain\"}",
                    "text/plain"});
    EsploraClient client(server.baseUrl(), defaultHttpClient());
    // Success returns the txid the server echoed, and the request body is the transaction as bare
    // hex.
    EXPECT_EQ(client.broadcast(tx), tx.txid());
    auto received = server.received();
    // Only the first broadcast has run so far, so exactly one request was received.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, Hex::bare(tx.serialize()));
    try {
        client.broadcast(tx);
        ADD_FAILURE();
    } catch (const BroadcastError& e) {
        EXPECT_EQ(e.reason(), BroadcastError::Reason::refused);
        // The refusal keeps the node's own text in its message.
        EXPECT_NE(std::string(e.what()).find("min relay fee not met"), std::string::npos);
    }
    try {
        client.broadcast(tx);
        ADD_FAILURE();
    } catch (const BroadcastError& e) {
        EXPECT_EQ(e.reason(), BroadcastError::Reason::alreadyKnown);
    }
    // A 200 that names another id, or none, is not Esplora's answer: no verdict.
    for (const std::string& body : {fakeTxid(2), std::string()}) {
        server.enqueue("POST", "/tx", {200, body, "text/plain"});
        try {
            client.broadcast(tx);
            ADD_FAILURE() << body;
        } catch (const BroadcastError& e) {
            EXPECT_EQ(e.reason(), BroadcastError::Reason::noAnswer);
        }
    }
    // Beyond the usual three fields, this queued reply carries a zero delay and a set flag. Even
    // with status 200, the verdict must be noAnswer.
    server.enqueue("POST", "/tx", {200, "", "text/plain", std::chrono::milliseconds(0), true});
    try {
        client.broadcast(tx);
        ADD_FAILURE();
    } catch (const BroadcastError& e) {
        EXPECT_EQ(e.reason(), BroadcastError::Reason::noAnswer);
    }
    // Nothing listens there: the transaction cannot have arrived.
    EsploraClient closed("http://127.0.0.1:9", defaultHttpClient());
    try {
        closed.broadcast(tx);
        ADD_FAILURE();
    } catch (const BroadcastError& e) {
        EXPECT_EQ(e.reason(), BroadcastError::Reason::unreachable);
    }
}

TEST_F(Scan, ATransactionIsLookedUpByItsOwnId)
{
    // fund returns the created payment, and the fake then serves it under /tx/ by its txid.
    const std::string known = esplora.fund(ext(0), 10'000, 100).txid;
    const std::string unknown(64, 'a');
    EXPECT_TRUE(client.knowsTransaction(known));
    // An id the fake has never seen gives false rather than an error.
    EXPECT_FALSE(client.knowsTransaction(unknown));
    // Another transaction under the asked id is no sign of this one.
    esplora.server().enqueue("GET", "/signet/api/tx/" + unknown, {200, "{}", "application/json"});
    EXPECT_THROW(client.knowsTransaction(unknown), BitcoinError);
    const HttpResponse knownTx = defaultHttpClient()->send({"GET", esplora.origin() + "/signet/api/tx/" + known});
    esplora.server().enqueue("GET", "/signet/api/tx/" + unknown, {200, knownTx.body, "application/json"});
    EXPECT_THROW(client.knowsTransaction(unknown), BitcoinError);
    esplora.server().enqueue("GET", "/signet/api/tx/" + unknown, {500, "busy", "text/plain"});
    EXPECT_THROW(client.knowsTransaction(unknown), BitcoinError);
    EXPECT_THROW(EsploraClient("http://127.0.0.1:9", defaultHttpClient()).knowsTransaction(known), BitcoinError);
}

TEST(EsploraClient, OnlyTheNodesWholeAlreadyHeldAnswersCountAsKnown)
{
    Transaction tx;
    TxIn in;
    // Same minimal transaction shape as in BroadcastOutcomes, with a different prevout.
    in.prevout = {fakeTxid(2), 1};
    tx.inputs.push_back(in);
    tx.outputs.push_back({1000, Bytes(22, 0)});
    // Builds the body an Esplora server relays from a node's sendrawtransaction error: a fixed
    // prefix, then a JSON object with a numeric code and a message.
    const auto rpcError = [](int code, const std::string& message) {
        return "sendrawtransaction RPC error: {\"code\":" + std::to_string(code) + ",\"message\":\"" + message + "\"}";
    };
    struct Case {
        std::string body;
        BroadcastError::Reason reason;
    };
    // Code -27 counts as already known whatever its message, and code -26 only with the three
    // listed reasons. A body with no code counts only when, trimmed and ignoring case, it is the
    // whole known phrase. A phrase inside longer text, an empty body and a code given as a string
    // are all plain refusals.
    const Case cases[] = {
        {rpcError(-27, "Transaction already in block chain"), BroadcastError::Reason::alreadyKnown},
        {rpcError(-27, "Transaction outputs already in utxo set"), BroadcastError::Reason::alreadyKnown},
        {rpcError(-27, "any wording of the same code"), BroadcastError::Reason::alreadyKnown},
        {rpcError(-26, "txn-already-in-mempool"), BroadcastError::Reason::alreadyKnown},
        {rpcError(-26, "txn-already-known"), BroadcastError::Reason::alreadyKnown},
        {rpcError(-26, "txn-same-nonwitness-data-in-mempool"), BroadcastError::Reason::alreadyKnown},
        {"Transaction already in block chain", BroadcastError::Reason::alreadyKnown},
        {"  transaction outputs already in utxo set\n", BroadcastError::Reason::alreadyKnown},
        // Spent coins may be spent by this very transaction: the send is looked up.
        {rpcError(-25, "bad-txns-inputs-missingorspent"), BroadcastError::Reason::inputsSpent},
        {rpcError(-25, "Missing inputs"), BroadcastError::Reason::inputsSpent},
        {rpcError(-26, "txn-mempool-conflict"), BroadcastError::Reason::refused},
        {rpcError(-26, "min relay fee not met, 100 < 141"), BroadcastError::Reason::refused},
        {rpcError(-26, "input already in block chain"), BroadcastError::Reason::refused},
        {rpcError(-22, "TX decode failed"), BroadcastError::Reason::refused},
        {"an input already in block chain was spent", BroadcastError::Reason::refused},
        {"not already known", BroadcastError::Reason::refused},
        {"", BroadcastError::Reason::refused},
        {"{\"code\":\"-27\"}", BroadcastError::Reason::refused},
    };
    FakeHttpServer server;
    EsploraClient client(server.baseUrl(), defaultHttpClient());
    // One client and one server serve all cases, and each broadcast consumes exactly the
    // status-400 reply queued just before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        server.enqueue("POST", "/tx", {400, c.body, "text/plain"});
        try {
            client.broadcast(tx);
            ADD_FAILURE();
        } catch (const BroadcastError& e) {
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
}
