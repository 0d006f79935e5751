/*
 * Tests the Bitcoin send path of BitcoinService end to end against fake Esplora servers.
 * prepareSend builds a pending PSBT, and signAndBroadcast signs it with the phrase and posts it to
 * the primary server; on mainnet it also posts to a fallback server when the primary's answer does
 * not settle the send. Most tests are about what a broadcast's outcome does to the wallet: taken,
 * refused, stopped before sending, or answered in a way that proves nothing, after which a look-up
 * by txid decides. A send that may have gone out is recorded as spent, with its change pending,
 * and is never signed again. A plain failure keeps both the pending send and the coins. TearDown
 * checks every transaction any fake server received against bitcoinjs-lib.
 */
#include "Chains/Bitcoin/Address.h"
#include "Chains/Bitcoin/Transaction.h"
#include "Chains/Bitcoin/TxBuilder.h"
#include "Models/SendOutcomeUnknown.h"
#include "ServiceFixture.h"
#include "Utils/Hex.h"
#include "fakes/BitcoinOracle.h"
#include "fakes/Gate.h"
#include "fakes/ShortTimeoutHttpClient.h"
#include "fakes/UntrustedHttpsServer.h"

#include <atomic>
#include <limits>
#include <thread>

using namespace tarnwell;
using namespace tarnwell::testing;
using btc::Keychain;
using Net = btc::Network;

namespace {

// A signet recipient. The mainnet one below must be refused while the wallet is on signet.
constexpr const char* signetRecipient = "tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7";
constexpr const char* mainnetRecipient = "bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3";

// Parses the hex a fake server received back into a transaction; the hex is expected to be well
// formed.
btc::Transaction broadcastTx(const std::string& hex) { return btc::Transaction::parse(*Hex::data(hex)); }

} // namespace

// Holds the service under test; funded creates it, and a test can replace it.
struct BitcoinSendTest : ServiceFixture {
    std::unique_ptr<BitcoinService> service;

    // Funds the first external addresses, one coin each in the order given, then builds,
    // configures and syncs the service. For example, {70'000, 30'000} puts 70,000 sat on external
    // address 0 and 30,000 on address 1.
    void funded(Net network, std::vector<std::uint64_t> values, std::shared_ptr<HttpClient> http = defaultHttpClient())
    {
        FakeEsplora& chain = primary;
        std::uint32_t i = 0;
        for (auto v : values) chain.fund(address(network, Keychain::external, i++), v, 100);
        // The network preference is written before makeService, so the new service starts on
        // mainnet.
        if (network == Net::mainnet) prefs->set("tarnwell.bitcoin.network", std::string("mainnet"));
        service = makeService(std::move(http));
        service->configure(testPhrase);
        // The sync makes the funded coins known before any prepareSend.
        service->sync();
    }

    // Whatever reached a broadcast endpoint, accepted or not, must carry valid signatures.
    void TearDown() override
    {
        // Both servers, since mainnet sends can also reach the fallback.
        for (FakeEsplora* esplora : {&primary, &fallback}) {
            for (const std::string& hex : esplora->broadcasts()) {
                btc::Transaction tx = broadcastTx(hex);
                btc::Psbt seen;
                seen.unsignedTx = tx;
                for (const auto& in : tx.inputs) {
                    // Each input's previous output is looked up on either fake chain. A broadcast
                    // that spends a coin neither chain knows fails the test.
                    auto prev = primary.knownOutput(in.prevout);
                    if (!prev) prev = fallback.knownOutput(in.prevout);
                    ASSERT_TRUE(prev) << "a broadcast spends an unknown coin";
                    // The PSBT is rebuilt from the transaction and the known previous outputs, so
                    // the oracle checks each signature against the value of the coin spent.
                    seen.inputs.push_back({*prev, Keychain::external, 0});
                }
                seen.estimatedVsize = tx.vsize();
                expectVerified(tx, seen);
            }
        }
    }

    void expectVerified(const btc::Transaction& tx, const btc::Psbt& psbt)
    {
        // Fails rather than skips when the oracle is missing, so signatures are never left
        // unchecked.
        ASSERT_TRUE(bitcoinOracleInstalled())
            << "bitcoinjs-lib missing: run scripts/install-deps (npm ci in tests/interop/bitcoin)";
        OracleVerdict verdict = verifyWithBitcoinJs(tx, psbt);
        // ran says the oracle ran at all, and ok is its verdict; both are needed, since a crashed
        // oracle is no verdict.
        EXPECT_TRUE(verdict.ran) << verdict.output;
        EXPECT_TRUE(verdict.ok) << verdict.output;
    }
};

TEST_F(BitcoinSendTest, FeeRecommendations)
{
    auto service = makeService();
    // 12.7 is taken as 12. A body that is not an object of numbers, or that has a field of the
    // wrong type, gives 3, 2, 2, 1. Values out of range count as missing, and the missing levels
    // are filled from those present.
    const std::pair<std::string, BitcoinService::FeeRates> cases[] = {
        {R"({"fastestFee":12.7})", {12, 2, 1, 1}},
        {R"({"fastestFee":21,"halfHourFee":15,"hourFee":9,"economyFee":4,"minimumFee":1})", {21, 15, 9, 4}},
        {R"([1,2,3])", {3, 2, 2, 1}},
        {"<html>oops</html>", {3, 2, 2, 1}},
        {R"({"fastestFee":"12"})", {3, 2, 2, 1}},
        // Below 1 sat/vB would mean a zero fee: offered as 1.
        {R"({"fastestFee":0.5,"halfHourFee":0,"hourFee":0.9,"economyFee":0.1})", {1, 1, 1, 1}},
        // Out of range: as if missing.
        {R"({"fastestFee":-4,"halfHourFee":1e30,"hourFee":5})", {2, 2, 5, 1}},
    };
    for (const auto& [body, expected] : cases) {
        primary.setFeeBody(body);
        EXPECT_EQ(service->recommendedFees(), expected) << body;
    }
    auto received = primary.server().received();
    ASSERT_FALSE(received.empty());
    // The request goes to the signet path of the primary, since the service starts on signet.
    EXPECT_EQ(received.back().path, "/signet/api/v1/fees/recommended");

    // An address expected to refuse connections. recommendedFees then returns the defaults instead
    // of throwing.
    auto unreachable = std::make_unique<BitcoinService>(folder.path(), defaultHttpClient(), prefs, clock,
                                                        "http://127.0.0.1:1", fallback.origin());
    EXPECT_EQ(unreachable->recommendedFees(), (BitcoinService::FeeRates{3, 2, 2, 1}));
}

TEST_F(BitcoinSendTest, PreparedSendIsSignedAndVerifiedIndependently)
{
    funded(Net::signet, {70'000, 30'000});
    auto prepared = service->prepareSend(signetRecipient, 45'000, 5, false);
    EXPECT_EQ(prepared.recipient, signetRecipient);
    EXPECT_EQ(prepared.amountSats, 45'000u);
    EXPECT_EQ(prepared.feeRateSatVb, 5u);
    EXPECT_EQ(prepared.network, Net::signet);
    auto psbt = service->pendingPsbt();
    ASSERT_TRUE(psbt);
    EXPECT_EQ(prepared.feeSats, psbt->fee());
    // The fee is exactly the estimated vsize times the rate of 5 sat/vB.
    EXPECT_EQ(prepared.feeSats, psbt->estimatedVsize * 5);

    std::string txid = service->signAndBroadcast(testPhrase);
    ASSERT_EQ(primary.broadcasts().size(), 1u);
    btc::Transaction sent = broadcastTx(primary.broadcasts()[0]);
    EXPECT_EQ(txid, sent.txid());
    EXPECT_FALSE(service->pendingPsbt());
    // Checked against the PSBT taken before signing, since signAndBroadcast clears the pending
    // one.
    expectVerified(sent, *psbt);
    // Output 0 pays the recipient, and output 1 returns change to internal address 0.
    EXPECT_EQ(sent.outputs[0].scriptPubKey, btc::Address::parse(signetRecipient, btc::Network::signet)->scriptPubKey);
    EXPECT_EQ(sent.outputs[1].scriptPubKey,
              btc::Address::parse(address(Net::signet, Keychain::internal, 0), btc::Network::signet)->scriptPubKey);
    EXPECT_EQ(sent.lockTime, 200u); // the tip height
    EXPECT_EQ(sent.version, 2);

    // Known at once: the spent coin is gone, the change is pending.
    auto balance = service->balance();
    // The 70,000 coin alone covers 45,000 plus the fee, so the 30,000 coin stays confirmed and
    // 70,000 - 45,000 - fee is pending.
    EXPECT_EQ(balance.confirmedSats, 30'000u);
    EXPECT_EQ(balance.pendingSats, 70'000u - 45'000u - prepared.feeSats);
    // The pending send was used up, so a second call has nothing to sign.
    EXPECT_EQ(messageOf([&] { service->signAndBroadcast(testPhrase); }), "Nothing to send.");
}

TEST_F(BitcoinSendTest, SecondSendBeforeSyncDoesNotSpendTheSameCoins)
{
    funded(Net::signet, {70'000, 30'000});
    service->prepareSend(signetRecipient, 45'000, 2, false);
    service->signAndBroadcast(testPhrase);
    auto first = broadcastTx(primary.broadcasts()[0]);
    service->prepareSend(signetRecipient, 20'000, 2, false);
    auto psbt = *service->pendingPsbt();
    service->signAndBroadcast(testPhrase);
    auto second = broadcastTx(primary.broadcasts()[1]);
    // No outpoint appears in both sends, although no sync ran between them.
    for (const auto& a : first.inputs)
        for (const auto& b : second.inputs) EXPECT_NE(a.prevout, b.prevout);
    expectVerified(second, psbt);
    // The next sync sees both in the mempool; nothing is counted twice.
    service->sync();
    auto balance = service->balance();
    // Fees of both sends: 100,000 funded minus the 65,000 sent minus what is left. At 2 sat/vB
    // they must be above 0 and below 2,000.
    std::uint64_t fees = (100'000 - 45'000 - 20'000) - balance.totalSats();
    EXPECT_GT(fees, 0u);
    EXPECT_LT(fees, 2'000u);
}

TEST_F(BitcoinSendTest, SpendingOwnUnconfirmedChangeIsVerifiedToo)
{
    funded(Net::signet, {70'000});
    service->prepareSend(signetRecipient, 10'000, 3, false);
    service->signAndBroadcast(testPhrase);
    service->sync();
    auto prepared = service->prepareSend(signetRecipient, 20'000, 3, false);
    auto psbt = *service->pendingPsbt();
    // The only coin left is the first send's unconfirmed change, on the internal keychain.
    ASSERT_EQ(psbt.inputs.size(), 1u);
    EXPECT_EQ(psbt.inputs[0].keychain, Keychain::internal);
    service->signAndBroadcast(testPhrase);
    expectVerified(broadcastTx(primary.broadcasts().back()), psbt);
    // The fee shown matches the PSBT, whose input is an unconfirmed coin.
    EXPECT_EQ(prepared.feeSats, psbt.fee());
}

TEST_F(BitcoinSendTest, DrainSendsEverythingAndReportsTheArgument)
{
    funded(Net::signet, {10'000, 20'000, 30'000});
    auto prepared = service->prepareSend(signetRecipient, 123, 4, true);
    // With drain set, the amount argument is only reported back: the output takes everything there
    // is.
    EXPECT_EQ(prepared.amountSats, 123u);
    auto psbt = *service->pendingPsbt();
    EXPECT_EQ(psbt.inputs.size(), 3u);
    ASSERT_EQ(psbt.unsignedTx.outputs.size(), 1u);
    // One output: all three coins, 60,000 in total, go to the recipient and the fee, and there is
    // no change.
    EXPECT_EQ(psbt.unsignedTx.outputs[0].value + prepared.feeSats, 60'000u);
    service->signAndBroadcast(testPhrase);
    expectVerified(broadcastTx(primary.broadcasts().back()), psbt);
    EXPECT_EQ(service->balance().totalSats(), 0u);
}

TEST_F(BitcoinSendTest, ZeroFeeRateIsBuiltAtOne)
{
    funded(Net::signet, {10'000});
    auto prepared = service->prepareSend(signetRecipient, 5'000, 0, false);
    EXPECT_EQ(prepared.feeRateSatVb, 1u);
    EXPECT_GT(prepared.feeSats, 0u);
    // At the 1 sat/vB used instead of 0, the fee equals the estimated vsize.
    EXPECT_EQ(prepared.feeSats, service->pendingPsbt()->estimatedVsize);
}

TEST_F(BitcoinSendTest, RefusalsKeepTheEarlierPreparedSend)
{
    funded(Net::signet, {10'000});
    service->prepareSend(signetRecipient, 5'000, 1, false);
    auto kept = service->pendingPsbt();
    // 10,000 sat appear as 0.0001 BTC. Only the start of the message is checked, since the amount
    // needed includes a fee.
    std::string tooMuch = messageOf([&] { service->prepareSend(signetRecipient, 50'000, 1, false); });
    EXPECT_EQ(tooMuch.rfind("Could not build the transaction: Insufficient funds: 0.0001 BTC available of ", 0), 0u)
        << tooMuch;
    // 100 sat is below the 330 sat dust limit named in the message.
    EXPECT_EQ(messageOf([&] { service->prepareSend(signetRecipient, 100, 1, false); }),
              "Could not build the transaction: The amount is below the dust limit of 330 sat.");
    try {
        service->prepareSend(mainnetRecipient, 1'000, 1, false);
        ADD_FAILURE();
    } catch (const WalletError& e) {
        EXPECT_EQ(e.kind(), WalletError::Kind::invalidAddress);
        EXPECT_STREQ(e.what(), "This is not a valid Bitcoin Signet address.");
    }
    // A leading space makes the address invalid: it is not trimmed.
    EXPECT_THROW(service->prepareSend(std::string(" ") + signetRecipient, 1'000, 1, false), WalletError);
    // None of the refusals replaced or cleared the earlier pending PSBT.
    EXPECT_EQ(service->pendingPsbt(), kept);
    service->cancelPending();
    EXPECT_FALSE(service->pendingPsbt());
    EXPECT_EQ(messageOf([&] { service->signAndBroadcast(testPhrase); }), "Nothing to send.");
}

TEST_F(BitcoinSendTest, SignetRefusalIsANetworkErrorAndTheSendCanBeRetried)
{
    funded(Net::signet, {10'000});
    service->prepareSend(signetRecipient, 5'000, 1, false);
    // A node's -26 policy refusal. On signet the fallback is never tried, so this refusal is
    // final.
    primary.onBroadcast([](const std::string&) {
        return FakeHttpServer::Reply{
            400, "sendrawtransaction RPC error: {\"code\":-26,\"message\":\"min relay fee not met\"}", "text/plain"};
    });
    try {
        service->signAndBroadcast(testPhrase);
        ADD_FAILURE();
    } catch (const WalletError& e) {
        EXPECT_EQ(e.kind(), WalletError::Kind::rpc);
        EXPECT_EQ(std::string(e.what()).rfind("Network error: The Esplora server refused the transaction: ", 0), 0u)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("min relay fee not met"), std::string::npos);
    }
    // A refusal keeps the pending send and the coins, so the same send can be tried again.
    EXPECT_TRUE(service->pendingPsbt());
    EXPECT_TRUE(fallback.broadcasts().empty());
    EXPECT_EQ(service->balance().confirmedSats, 10'000u);
    // nullptr returns the fake to its default handling, under which the same pending send now goes
    // through.
    primary.onBroadcast(nullptr);
    EXPECT_FALSE(service->signAndBroadcast(testPhrase).empty());
    EXPECT_FALSE(service->pendingPsbt());
}

TEST_F(BitcoinSendTest, MainnetFallsBackToTheSecondService)
{
    funded(Net::mainnet, {50'000});
    // The comma operator prepares first, then copies the pending PSBT for the check at the end.
    auto psbt = (service->prepareSend(mainnetRecipient, 20'000, 3, false), *service->pendingPsbt());
    primary.onBroadcast([](const std::string&) {
        return FakeHttpServer::Reply{400, "sendrawtransaction RPC error: {\"code\":-26,\"message\":\"rejected\"}",
                                     "text/plain"};
    });
    // The fallback knows the funding transaction too.
    fallback.onBroadcast([&](const std::string& hex) {
        // Answers with the transaction's own txid, as a server that took it does.
        return FakeHttpServer::Reply{200, broadcastTx(hex).txid(), "text/plain"};
    });
    std::string txid = service->signAndBroadcast(testPhrase);
    ASSERT_EQ(fallback.broadcasts().size(), 1u);
    // The fallback receives the same bytes as the primary, not a transaction signed again.
    EXPECT_EQ(fallback.broadcasts()[0], primary.broadcasts()[0]);
    EXPECT_EQ(txid, broadcastTx(fallback.broadcasts()[0]).txid());
    EXPECT_FALSE(service->pendingPsbt());
    expectVerified(broadcastTx(fallback.broadcasts()[0]), psbt);
}

TEST_F(BitcoinSendTest, MainnetRefusedByBothReportsTheFallbackAndKeepsTheSend)
{
    funded(Net::mainnet, {50'000});
    service->prepareSend(mainnetRecipient, 20'000, 3, false);
    primary.onBroadcast([](const std::string&) { return FakeHttpServer::Reply{400, "first says no", "text/plain"}; });
    fallback.onBroadcast([](const std::string&) { return FakeHttpServer::Reply{400, "second says no", "text/plain"}; });
    // The error shown is the fallback's, and as a plain failure it keeps the send and the coins.
    EXPECT_EQ(messageOf([&] { service->signAndBroadcast(testPhrase); }),
              "The Esplora server refused the transaction: second says no");
    EXPECT_TRUE(service->pendingPsbt());
    EXPECT_EQ(service->balance().confirmedSats, 50'000u);
}

TEST_F(BitcoinSendTest, MainnetPrimaryTookItSilentlyAndTheFallbackKnowsIt)
{
    funded(Net::mainnet, {50'000});
    service->prepareSend(mainnetRecipient, 20'000, 3, false);
    primary.onBroadcast([&](const std::string& hex) {
        primary.acceptBroadcast(hex);
        FakeHttpServer::Reply r{200, "", "text/plain"};
        r.closeConnection = true; // took it, never answered
        return r;
    });
    // The fallback says the transaction is already held. Since the primary took it, a look-up can
    // find it, and the send counts as done.
    fallback.onBroadcast([](const std::string&) {
        return FakeHttpServer::Reply{
            400, "sendrawtransaction RPC error: {\"code\":-27,\"message\":\"Transaction already in block chain\"}",
            "text/plain"};
    });
    std::string txid = service->signAndBroadcast(testPhrase);
    EXPECT_EQ(txid, broadcastTx(primary.broadcasts()[0]).txid());
    EXPECT_FALSE(service->pendingPsbt());
}

namespace {

// Replies saying the transaction is already held. They are taken as success only where a look-up
// by txid then finds the transaction; otherwise the outcome stays unknown.
const char* const alreadyInChain =
    "sendrawtransaction RPC error: {\"code\":-27,\"message\":\"Transaction already in block chain\"}";
const char* const outputsAlreadyInUtxoSet =
    "sendrawtransaction RPC error: {\"code\":-27,\"message\":\"Transaction outputs already in utxo set\"}";

} // namespace

// The answer was lost behind a gateway's time-out and no look-up found it: it may still go
// through, so it is kept as sent, and never signed again. It went in after all: a scan past
// the grace period of a fresh broadcast finds it confirmed, its change with it.
TEST_F(BitcoinSendTest, SignetLostItBehindATimeoutAndALaterScanFindsItInTheChain)
{
    funded(Net::signet, {10'000});
    auto prepared = service->prepareSend(signetRecipient, 5'000, 1, false);
    auto psbt = *service->pendingPsbt();
    // A 504 comes from the gateway, not from the node, so it says nothing about whether the
    // transaction arrived.
    primary.onBroadcast([](const std::string&) { return FakeHttpServer::Reply{504, "Gateway Timeout", "text/plain"}; });
    try {
        service->signAndBroadcast(testPhrase);
        ADD_FAILURE();
    } catch (const SendOutcomeUnknown& e) {
        // The exception names the transaction that was broadcast, by its txid.
        EXPECT_EQ(e.subject(), "transaction " + broadcastTx(primary.broadcasts()[0]).txid());
    }
    ASSERT_EQ(primary.broadcasts().size(), 1u);
    btc::Transaction sent = broadcastTx(primary.broadcasts()[0]);
    expectVerified(sent, psbt);
    EXPECT_FALSE(service->pendingPsbt());
    EXPECT_EQ(messageOf([&] { service->signAndBroadcast(testPhrase); }), "Nothing to send.");
    // Still one broadcast: nothing was signed or sent again.
    EXPECT_EQ(primary.broadcasts().size(), 1u);
    EXPECT_TRUE(fallback.broadcasts().empty());
    // Recorded at once: the coin is spent, its change pending, nothing to spend twice.
    auto balance = service->balance();
    EXPECT_EQ(balance.confirmedSats, 0u);
    EXPECT_EQ(balance.pendingSats, 10'000u - 5'000u - prepared.feeSats);
    // The only coin is recorded as spent, so a new send finds no funds.
    EXPECT_EQ(messageOf([&] {
                  service->prepareSend(signetRecipient, 5'000, 1, false);
              }).rfind("Could not build the transaction: Insufficient funds", 0),
              0u);

    // The transaction now appears confirmed at height 201, the new tip.
    primary.addTransaction(sent, 201);
    primary.setTipHeight(201);
    // Eleven minutes is past the grace period, so this scan judges the send by what the chain
    // shows.
    clock->advance(std::chrono::minutes(11));
    service->sync();
    // The change is now confirmed: 10,000 - 5,000 - fee, with nothing pending.
    EXPECT_EQ(service->balance(), (BitcoinService::BTCBalance{10'000u - 5'000u - prepared.feeSats, 0}));
}

// Ways the answer to a broadcast is lost: the connection dropped, a 504, a 502, a 503, or the
// client's own time-out.
enum class Loss { dropped, gatewayTimeout, badGateway, unavailable, timedOut };

struct LostAnswerCase {
    const char* name;
    Net network;
    Loss loss;
    bool arrived; // the server took the transaction before its answer was lost
};

// In the timedOut case, lateAnswer holds the fake server's reply until the test opens it.
struct LostAnswer : BitcoinSendTest, ::testing::WithParamInterface<LostAnswerCase> {
    Gate lateAnswer;
};

// The answer to a broadcast that went out is lost: the txid is looked up before anything is
// called failed. Found, it is a send like any other, in memory and in the wallet's database;
// not found, it may still go through, and it is recorded just the same, never signed again.
TEST_P(LostAnswer, IsLookedUpByItsTxid)
{
    const LostAnswerCase& c = GetParam();
    funded(c.network, {50'000});
    // Only this case waits for its time-out, and briefly.
    if (c.loss == Loss::timedOut) {
        service.reset();
        service = std::make_unique<BitcoinService>(
            folder.path(), std::make_shared<ShortTimeoutHttpClient>("/api/tx", std::chrono::milliseconds(300)), prefs,
            clock, primary.origin(), fallback.origin());
        service->configure(testPhrase);
    }
    const std::string recipient = c.network == Net::mainnet ? mainnetRecipient : signetRecipient;
    auto prepared = service->prepareSend(recipient, 20'000, 3, false);
    // Closed until the test opens it after signAndBroadcast returns.
    lateAnswer.hold();
    primary.onBroadcast([&](const std::string& hex) {
        // arrived decides whether the fake chain knows the transaction when it is looked up by
        // txid.
        if (c.arrived) primary.acceptBroadcast(hex);
        // The default is a proper 200 with the txid. Each loss replaces it or keeps it from
        // arriving.
        FakeHttpServer::Reply r{200, broadcastTx(hex).txid(), "text/plain"};
        switch (c.loss) {
        case Loss::dropped: r.dropWithoutAnswer = true; break;
        case Loss::gatewayTimeout: r = {504, "Gateway Timeout", "text/plain"}; break;
        case Loss::badGateway: r = {502, "<html>502 Bad Gateway</html>", "text/html"}; break;
        case Loss::unavailable: r = {503, "{\"error\":\"rejected\"}", "application/json"}; break;
        case Loss::timedOut: lateAnswer.pass(); break;
        }
        return r;
    });
    // A plain refusal from the second service does not hide what the first may have taken.
    fallback.onBroadcast([](const std::string&) { return FakeHttpServer::Reply{400, "rejected", "text/plain"}; });

    std::string txid;
    std::string unknown;
    try {
        txid = service->signAndBroadcast(testPhrase);
    } catch (const SendOutcomeUnknown& e) {
        unknown = e.what();
    }
    // Lets the held server thread go in the timedOut case; the other cases never wait on the gate.
    lateAnswer.open();
    ASSERT_EQ(primary.broadcasts().size(), 1u);
    const std::string ours = broadcastTx(primary.broadcasts()[0]).txid();
    // Mainnet tries the fallback after the lost answer; signet never does.
    EXPECT_EQ(fallback.broadcasts().size(), c.network == Net::mainnet ? 1u : 0u);

    // Closes the service and opens a fresh one on the same folder, so the outcome must be in the
    // database and not only in memory.
    auto reopened = [&] {
        service->close();
        auto again = makeService();
        again->configure(testPhrase);
        return again->balance();
    };
    // Found by the look-up: a plain success, with the txid returned and no exception.
    if (c.arrived) {
        EXPECT_EQ(unknown, "");
        EXPECT_EQ(txid, ours);
        EXPECT_FALSE(service->pendingPsbt());
        // The 50,000 coin is spent and 20,000 sent, so 30,000 - fee is pending and nothing is
        // confirmed.
        const BitcoinService::BTCBalance recorded{0, 50'000u - 20'000u - prepared.feeSats};
        EXPECT_EQ(service->balance(), recorded);
        EXPECT_EQ(reopened(), recorded);
    } else {
        // Not found: the send may still go through, and the message names its txid.
        EXPECT_EQ(unknown, "No answer came back for this send and the network does not know it yet, but it may still "
                           "go through. Check transaction "
                               + ours + " on the explorer before sending again.");
        EXPECT_FALSE(service->pendingPsbt());
        const BitcoinService::BTCBalance recorded{0, 50'000u - 20'000u - prepared.feeSats};
        EXPECT_EQ(service->balance(), recorded);
        // Nothing is left to sign again: it cannot be paid twice.
        primary.onBroadcast(nullptr);
        EXPECT_EQ(messageOf([&] { service->signAndBroadcast(testPhrase); }), "Nothing to send.");
        EXPECT_EQ(primary.broadcasts().size(), 1u);
        EXPECT_EQ(reopened(), recorded);
    }
}

// Each case's name field becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Broadcasts, LostAnswer,
    ::testing::Values(LostAnswerCase{"SignetDroppedAndTaken", Net::signet, Loss::dropped, true},
                      LostAnswerCase{"SignetDroppedNotFound", Net::signet, Loss::dropped, false},
                      LostAnswerCase{"SignetTimedOutAndTaken", Net::signet, Loss::timedOut, true},
                      LostAnswerCase{"SignetTimedOutNotFound", Net::signet, Loss::timedOut, false},
                      LostAnswerCase{"MainnetGatewayGaveUpAndTaken", Net::mainnet, Loss::gatewayTimeout, true},
                      LostAnswerCase{"SignetGatewayGaveUpNotFound", Net::signet, Loss::gatewayTimeout, false},
                      LostAnswerCase{"SignetBadGatewayAndTaken", Net::signet, Loss::badGateway, true},
                      LostAnswerCase{"MainnetBadGatewayNotFound", Net::mainnet, Loss::badGateway, false},
                      LostAnswerCase{"SignetUnavailableAndTaken", Net::signet, Loss::unavailable, true},
                      LostAnswerCase{"SignetUnavailableNotFound", Net::signet, Loss::unavailable, false},
                      LostAnswerCase{"MainnetDroppedNotFound", Net::mainnet, Loss::dropped, false}),
    [](const ::testing::TestParamInfo<LostAnswerCase>& info) { return std::string(info.param.name); });

namespace {

// The real client, but a broadcast is stopped before it goes out.
class StoppedBroadcasts : public HttpClient {
public:
    // Any POST throws HttpCancelled before a request is made, as a cancelled broadcast would.
    // Other requests go to the real client, so syncing works.
    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override
    {
        if (request.method == "POST") throw HttpCancelled();
        return inner_.send(request, stop);
    }

private:
    CurlHttpClient inner_;
};

// lost is a 504 that no look-up explains. lostThenAlreadyIn adds a fallback reply, on mainnet,
// saying the transaction is already held, which no look-up confirms either.
enum class Ending { taken, lost, lostThenAlreadyIn, refused, stopped };

struct EndingCase {
    const char* name;
    Net network;
    Ending ending;
};

} // namespace

struct SendEnding : BitcoinSendTest, ::testing::WithParamInterface<EndingCase> { };

// Sent, or perhaps on its way, a send leaves the wallet alike: the coins it spends are spent
// and its change is pending, in memory and in the database, the prepared send is gone and the
// next one takes other coins. Refused or stopped, nothing is spent and the prepared send stays.
TEST_P(SendEnding, DecidesWhatIsLeftToSpend)
{
    const EndingCase& c = GetParam();
    const bool stopped = c.ending == Ending::stopped;
    // Only the stopped case uses the client that cancels broadcasts.
    funded(c.network, {60'000, 40'000}, stopped ? std::make_shared<StoppedBroadcasts>() : defaultHttpClient());
    const std::string recipient = c.network == Net::mainnet ? mainnetRecipient : signetRecipient;
    service->prepareSend(recipient, 50'000, 2, false);
    const btc::Psbt psbt = *service->pendingPsbt();
    primary.onBroadcast([&](const std::string& hex) {
        switch (c.ending) {
        case Ending::taken: return primary.acceptBroadcast(hex);
        case Ending::refused:
            return FakeHttpServer::Reply{
                400, "sendrawtransaction RPC error: {\"code\":-26,\"message\":\"min relay fee not met\"}",
                "text/plain"};
        // lost and lostThenAlreadyIn both get the 504; a stopped broadcast never reaches the
        // server.
        default: return FakeHttpServer::Reply{504, "Gateway Timeout", "text/plain"};
        }
    });
    // It says it holds it, and no look-up finds it there.
    fallback.onBroadcast([](const std::string&) { return FakeHttpServer::Reply{400, alreadyInChain, "text/plain"}; });

    std::string txid;
    // The exception is copied, so its identifier can be read after the catch.
    std::optional<SendOutcomeUnknown> unknown;
    std::string failure;
    try {
        txid = service->signAndBroadcast(testPhrase);
    } catch (const SendOutcomeUnknown& e) {
        unknown = e;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // The three endings after which the transaction may be out, so the wallet must treat its coins
    // as spent.
    const bool spent = c.ending == Ending::taken || c.ending == Ending::lost || c.ending == Ending::lostThenAlreadyIn;
    const std::string ours = psbt.unsignedTx.txid(); // a witness leaves the id as it is
    if (spent) {
        ASSERT_EQ(primary.broadcasts().size(), 1u);
        EXPECT_EQ(broadcastTx(primary.broadcasts()[0]).txid(), ours);
    }
    switch (c.ending) {
    // Taken: the txid returned is our own.
    case Ending::taken: EXPECT_EQ(txid, ours); break;
    case Ending::lost:
    case Ending::lostThenAlreadyIn:
        ASSERT_TRUE(unknown) << failure;
        EXPECT_NE(std::string(unknown->what()).find("may still go through"), std::string::npos) << unknown->what();
        EXPECT_EQ(unknown->identifier(), ours);
        break;
    case Ending::refused: EXPECT_NE(failure.find("min relay fee not met"), std::string::npos) << failure; break;
    // The stopped case shows HttpCancelled's own message.
    case Ending::stopped: EXPECT_EQ(failure, HttpCancelled().what()); break;
    }

    // The outpoints and the total value the pending send spends, used for the balance and the
    // double-spend checks below.
    std::set<btc::OutPoint> used;
    std::uint64_t usedValue = 0;
    for (std::size_t i = 0; i < psbt.inputs.size(); ++i) {
        used.insert(psbt.unsignedTx.inputs[i].prevout);
        usedValue += psbt.inputs[i].witnessUtxo.value;
    }
    const auto reopened = [&] {
        service->close();
        service = makeService();
        service->configure(testPhrase);
        return service->balance();
    };
    if (spent) {
        // As a sent one: the spent coins gone, the change pending.
        ASSERT_TRUE(psbt.changeOutput);
        // Confirmed is the 100,000 funded minus the value of the spent coins, and pending is
        // exactly the change output.
        const BitcoinService::BTCBalance left{100'000 - usedValue, psbt.unsignedTx.outputs[*psbt.changeOutput].value};
        EXPECT_EQ(service->balance(), left);
        EXPECT_FALSE(service->pendingPsbt());
        EXPECT_EQ(messageOf([&] { service->signAndBroadcast(testPhrase); }), "Nothing to send.");
        EXPECT_EQ(primary.broadcasts().size(), 1u);
        EXPECT_EQ(reopened(), left);
        // A new send must choose coins outside the first send's.
        service->prepareSend(recipient, 20'000, 2, false);
        const btc::Psbt next = *service->pendingPsbt();
        for (const auto& input : next.unsignedTx.inputs)
            EXPECT_FALSE(used.count(input.prevout)) << "a coin of the first send is spent again";
    } else {
        // Nothing spent: all 100,000 confirmed, and the pending PSBT kept identical.
        EXPECT_EQ(service->balance(), (BitcoinService::BTCBalance{100'000, 0}));
        EXPECT_EQ(service->pendingPsbt(), psbt);
        EXPECT_EQ(reopened(), (BitcoinService::BTCBalance{100'000, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Broadcasts, SendEnding,
                         ::testing::Values(EndingCase{"Taken", Net::signet, Ending::taken},
                                           EndingCase{"LostNotFound", Net::signet, Ending::lost},
                                           EndingCase{"MainnetLostThenAlreadyInNotFound", Net::mainnet,
                                                      Ending::lostThenAlreadyIn},
                                           EndingCase{"Refused", Net::signet, Ending::refused},
                                           EndingCase{"Stopped", Net::signet, Ending::stopped}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// No server ever reports a send that may still go through: it stays spent through the grace
// period of a fresh broadcast, then a scan drops it, and its coins are the wallet's again.
TEST_F(BitcoinSendTest, ASendNoServerReportsIsDroppedAfterItsGracePeriod)
{
    funded(Net::signet, {100'000});
    service->prepareSend(signetRecipient, 50'000, 2, false);
    primary.onBroadcast([](const std::string&) { return FakeHttpServer::Reply{504, "Gateway Timeout", "text/plain"}; });
    EXPECT_THROW(service->signAndBroadcast(testPhrase), SendOutcomeUnknown);
    const BitcoinService::BTCBalance spent = service->balance();
    EXPECT_EQ(spent.confirmedSats, 0u);
    EXPECT_GT(spent.pendingSats, 0u);
    service->sync();
    // A scan within the grace period keeps the send counted as spent.
    EXPECT_EQ(service->balance(), spent);
    clock->advance(std::chrono::minutes(11));
    service->sync();
    // After eleven minutes with no server knowing it, the send is dropped, and its coin is
    // confirmed again.
    EXPECT_EQ(service->balance(), (BitcoinService::BTCBalance{100'000, 0}));
    // 90,000 can only be sent if the 100,000 coin is spendable again.
    EXPECT_NO_THROW(service->prepareSend(signetRecipient, 90'000, 2, false));
}

// A server that was never reached took nothing: that is a plain failure, the send kept.
TEST_F(BitcoinSendTest, AServerNeverReachedIsAPlainFailure)
{
    funded(Net::signet, {10'000});
    // Closed before a second service opens the same folder.
    service->close();
    // Both servers point at an address this test expects to refuse connections, so the POST cannot
    // connect.
    const std::string closed = "http://127.0.0.1:9";
    BitcoinService unreachable(folder.path(), defaultHttpClient(), prefs, clock, closed, closed);
    unreachable.configure(testPhrase);
    // No sync ran, so the coin comes from what the first service stored in the folder.
    unreachable.prepareSend(signetRecipient, 5'000, 1, false);
    try {
        unreachable.signAndBroadcast(testPhrase);
        ADD_FAILURE();
    } catch (const WalletError& e) {
        EXPECT_EQ(e.kind(), WalletError::Kind::rpc);
        EXPECT_STREQ(e.what(), "Network error: Could not reach the Esplora server: Could not connect to the server.");
    }
    // A server never reached took nothing, so the send and the coin stay.
    EXPECT_TRUE(unreachable.pendingPsbt());
    EXPECT_EQ(unreachable.balance().confirmedSats, 10'000u);
}

// A handshake that failed sent nothing: a plain failure in the TLS error's words, the send
// kept, and nothing looked up.
TEST_F(BitcoinSendTest, ABroadcastWhoseHandshakeFailedIsAPlainFailureWithoutALookUp)
{
    funded(Net::signet, {10'000});
    service->prepareSend(signetRecipient, 5'000, 1, false);
    UntrustedHttpsServer untrusted;
    // The broadcast is redirected to an HTTPS server whose handshake is expected to fail.
    primary.onBroadcast([&](const std::string&) { return untrusted.redirect(); });
    primary.server().clearLog();
    EXPECT_EQ(messageOf([&] { service->signAndBroadcast(testPhrase); }),
              std::string("Network error: Could not reach the Esplora server: ")
                  + UntrustedHttpsServer::handshakeFailure);
    std::vector<std::string> requests;
    for (const auto& r : primary.server().received()) requests.push_back(r.method + " " + r.path);
    // Only the POST reached the primary. No look-up by txid followed the failed handshake.
    EXPECT_EQ(requests, std::vector<std::string>{"POST /signet/api/tx"});
    // The untrusted server logged no request, since the handshake failed first.
    EXPECT_EQ(untrusted.receivedCount(), 0u);
    EXPECT_TRUE(service->pendingPsbt());
    EXPECT_EQ(service->balance().confirmedSats, 10'000u);
}

// A refusal for coins already spent may be about this very transaction, taken through an answer
// that was lost: it is looked up by its txid, and only not found is it the refusal it says.
struct CoinsAlreadySpent : BitcoinSendTest, ::testing::WithParamInterface<bool> { };

TEST_P(CoinsAlreadySpent, AreLookedUpByTheTxid)
{
    const bool ours = GetParam(); // spent by this very transaction
    const std::string spent =
        "sendrawtransaction RPC error: {\"code\":-25,\"message\":\"bad-txns-inputs-missingorspent\"}";
    funded(Net::signet, {50'000});
    auto prepared = service->prepareSend(signetRecipient, 20'000, 3, false);
    // Both cases get the same -25 refusal. ours decides only whether the fake chain knows the
    // transaction when it is looked up.
    primary.onBroadcast([&](const std::string& hex) {
        if (ours) primary.acceptBroadcast(hex);
        return FakeHttpServer::Reply{400, spent, "text/plain"};
    });
    primary.server().clearLog();
    const std::string outcome = messageOf([&] { service->signAndBroadcast(testPhrase); });
    ASSERT_EQ(primary.broadcasts().size(), 1u);
    const std::string txid = broadcastTx(primary.broadcasts()[0]).txid();
    std::vector<std::string> requests;
    for (const auto& r : primary.server().received()) requests.push_back(r.method + " " + r.path);
    // Exactly one look-up, by txid, follows the refusal.
    EXPECT_EQ(requests, (std::vector<std::string>{"POST /signet/api/tx", "GET /signet/api/tx/" + txid}));
    if (ours) {
        // No exception was thrown, so the send is settled as taken.
        EXPECT_EQ(outcome, "(no error)");
        EXPECT_FALSE(service->pendingPsbt());
        EXPECT_EQ(service->balance(), (BitcoinService::BTCBalance{0, 50'000u - 20'000u - prepared.feeSats}));
    } else {
        // Not found: the refusal stands as a plain failure, and the send and the coin are kept.
        EXPECT_EQ(outcome, "Network error: The Esplora server refused the transaction: " + spent);
        EXPECT_TRUE(service->pendingPsbt());
        EXPECT_EQ(service->balance(), (BitcoinService::BTCBalance{50'000, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Broadcasts, CoinsAlreadySpent, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ByThisVeryTransaction" : "ByAnother");
                         });

// An answer about another transaction says nothing of this one: a look-up that finds another
// under our txid is no answer, and a 200 that names another id is no verdict. Either way the
// coins it spends may be gone, so it may still go through, kept as a sent one.
enum class Elsewhere { lookUpNamesAnother, broadcastNamesAnother, broadcastNamesNothing };

struct AboutAnother : BitcoinSendTest, ::testing::WithParamInterface<Elsewhere> { };

TEST_P(AboutAnother, IsNoAnswer)
{
    const Elsewhere c = GetParam();
    funded(Net::signet, {50'000});
    // An unrelated transaction on the fake chain. Its look-up body is used below as a wrong
    // answer.
    const btc::OutPoint other = primary.fund(signetRecipient, 1'000, 100);
    const HttpResponse otherTx = defaultHttpClient()->send({"GET", primary.origin() + "/signet/api/tx/" + other.txid});
    ASSERT_EQ(otherTx.status, 200);
    auto prepared = service->prepareSend(signetRecipient, 20'000, 3, false);
    primary.onBroadcast([&](const std::string& hex) {
        const std::string ours = broadcastTx(hex).txid();
        // The next look-up of our txid gets either the other transaction's body or a 404.
        primary.server().enqueue("GET", "/signet/api/tx/" + ours,
                                 c == Elsewhere::lookUpNamesAnother
                                     ? FakeHttpServer::Reply{200, otherTx.body}
                                     : FakeHttpServer::Reply{404, "Transaction not found"});
        switch (c) {
        case Elsewhere::lookUpNamesAnother:
            return FakeHttpServer::Reply{
                400, "sendrawtransaction RPC error: {\"code\":-25,\"message\":\"bad-txns-inputs-missingorspent\"}",
                "text/plain"};
        // A 200 naming another txid is no verdict on ours.
        case Elsewhere::broadcastNamesAnother: return FakeHttpServer::Reply{200, other.txid, "text/plain"};
        case Elsewhere::broadcastNamesNothing: break;
        }
        // A 200 with an empty body names no transaction at all.
        return FakeHttpServer::Reply{200, "", "text/plain"};
    });
    std::string identifier;
    try {
        service->signAndBroadcast(testPhrase);
        ADD_FAILURE() << "called sent";
    } catch (const SendOutcomeUnknown& e) {
        EXPECT_NE(std::string(e.what()).find("may still go through"), std::string::npos) << e.what();
        identifier = e.identifier();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "called failed: " << e.what();
    }
    ASSERT_EQ(primary.broadcasts().size(), 1u);
    EXPECT_EQ(identifier, broadcastTx(primary.broadcasts()[0]).txid());
    EXPECT_FALSE(service->pendingPsbt());
    // Kept as sent: the coin spent, and 50,000 - 20,000 - fee pending.
    EXPECT_EQ(service->balance(), (BitcoinService::BTCBalance{0, 50'000u - 20'000u - prepared.feeSats}));
}

INSTANTIATE_TEST_SUITE_P(Broadcasts, AboutAnother,
                         ::testing::Values(Elsewhere::lookUpNamesAnother, Elsewhere::broadcastNamesAnother,
                                           Elsewhere::broadcastNamesNothing),
                         [](const ::testing::TestParamInfo<Elsewhere>& info) {
                             switch (info.param) {
                             case Elsewhere::lookUpNamesAnother: return std::string("LookUpNamesAnother");
                             case Elsewhere::broadcastNamesAnother: return std::string("BroadcastNamesAnother");
                             case Elsewhere::broadcastNamesNothing: break;
                             }
                             return std::string("BroadcastNamesNothing");
                         });

struct AlreadyHeldCase {
    const char* name;
    int primaryStatus;
    const char* primaryBody;
    // Whether the primary's fake chain takes the transaction before replying.
    bool primaryTakesIt;
    int fallbackStatus; // 0: the fallback is never asked
    const char* fallbackBody;
};

struct MainnetAlreadyHeld : BitcoinSendTest, ::testing::WithParamInterface<AlreadyHeldCase> { };

TEST_P(MainnetAlreadyHeld, IsASuccessWithOurTxidRecordedAtOnce)
{
    const AlreadyHeldCase& c = GetParam();
    funded(Net::mainnet, {50'000});
    auto prepared = service->prepareSend(mainnetRecipient, 20'000, 3, false);
    auto psbt = *service->pendingPsbt();
    // A server that says it holds the transaction does: the look-up that confirms it finds it there.
    primary.onBroadcast([&](const std::string& hex) {
        if (c.primaryTakesIt) primary.acceptBroadcast(hex);
        // With no fallback asked, the primary itself must hold the transaction, so its look-up
        // confirms the "already held" reply.
        if (c.fallbackStatus == 0) primary.holdTransaction(hex);
        return FakeHttpServer::Reply{c.primaryStatus, c.primaryBody, "text/plain"};
    });
    fallback.onBroadcast([&](const std::string& hex) {
        // The fallback holds whatever it receives, so its own look-up can confirm its reply.
        fallback.holdTransaction(hex);
        return FakeHttpServer::Reply{c.fallbackStatus, c.fallbackBody, "text/plain"};
    });
    std::string txid = service->signAndBroadcast(testPhrase);
    ASSERT_EQ(primary.broadcasts().size(), 1u);
    btc::Transaction sent = broadcastTx(primary.broadcasts()[0]);
    EXPECT_EQ(txid, sent.txid());
    expectVerified(sent, psbt);
    // The fallback is asked exactly when the case gives it a status.
    EXPECT_EQ(fallback.broadcasts().size(), c.fallbackStatus ? 1u : 0u);
    EXPECT_FALSE(service->pendingPsbt());
    // Recorded at once without a sync: the coin spent and the change pending.
    EXPECT_EQ(service->balance().confirmedSats, 0u);
    EXPECT_EQ(service->balance().pendingSats, 50'000u - 20'000u - prepared.feeSats);
}

// The last case has no error code: the primary's plain words are enough once the look-up finds the
// transaction.
INSTANTIATE_TEST_SUITE_P(
    Answers, MainnetAlreadyHeld,
    ::testing::Values(
        AlreadyHeldCase{"PrimaryTookItAndFailedFallbackHasItInTheChain", 500, "Internal Server Error", true, 400,
                        alreadyInChain},
        AlreadyHeldCase{"PrimaryTookItAndFailedFallbackNamesItsOutputs", 500, "", true, 400, outputsAlreadyInUtxoSet},
        AlreadyHeldCase{"PrimaryRefusedFallbackHasItInItsMempool", 400, "rejected", false, 400,
                        "sendrawtransaction RPC error: {\"code\":-26,\"message\":\"txn-already-in-mempool\"}"},
        AlreadyHeldCase{"PrimaryHasItAlready", 400, alreadyInChain, false, 0, ""},
        AlreadyHeldCase{"PrimaryKnowsItInPlainWords", 400, "Transaction already in block chain", false, 0, ""}),
    [](const ::testing::TestParamInfo<AlreadyHeldCase>& info) { return std::string(info.param.name); });

// After the primary's gateway gave up, only the fallback's verdict on the bytes themselves (a
// consensus script failure, which every node gives alike) settles the send as failed; a policy
// refusal, or one a mangled request may have earned, leaves it open.
struct BytesVerdictCase {
    const char* name;
    const char* fallbackBody;
    // Whether the fallback's refusal settles the send as failed.
    bool fails;
};

struct AfterALostAnswer : BitcoinSendTest, ::testing::WithParamInterface<BytesVerdictCase> { };

TEST_P(AfterALostAnswer, OnlyAVerdictOnTheBytesFails)
{
    const BytesVerdictCase& c = GetParam();
    funded(Net::mainnet, {50'000});
    service->prepareSend(mainnetRecipient, 20'000, 3, false);
    primary.onBroadcast([](const std::string&) { return FakeHttpServer::Reply{504, "Gateway Timeout", "text/plain"}; });
    fallback.onBroadcast([&](const std::string&) { return FakeHttpServer::Reply{400, c.fallbackBody, "text/plain"}; });
    const std::string ended = messageOf([&] { service->signAndBroadcast(testPhrase); });
    EXPECT_EQ(fallback.broadcasts().size(), 1u);
    if (c.fails) {
        // Failed: the fallback's words are shown, and the pending send and the coin are kept.
        EXPECT_EQ(ended, std::string("The Esplora server refused the transaction: ") + c.fallbackBody);
        EXPECT_TRUE(service->pendingPsbt());
        EXPECT_EQ(service->balance().confirmedSats, 50'000u);
    } else {
        // Left open: the send is kept as sent and is not signed again.
        EXPECT_NE(ended.find("may still go through"), std::string::npos) << ended;
        EXPECT_FALSE(service->pendingPsbt());
    }
}

// Only the mandatory-script-verify-flag failure settles the send. The non-mandatory, decode and
// fee refusals leave it open.
INSTANTIATE_TEST_SUITE_P(
    Answers, AfterALostAnswer,
    ::testing::Values(
        BytesVerdictCase{"ConsensusScriptFailure",
                         "sendrawtransaction RPC error: {\"code\":-26,\"message\":\"mandatory-script-verify-flag-"
                         "failed (Signature must be zero for failed CHECK(MULTI)SIG operation)\"}",
                         true},
        BytesVerdictCase{"PolicyScriptFailure",
                         "sendrawtransaction RPC error: {\"code\":-26,\"message\":\"non-mandatory-script-verify-"
                         "flag (Witness requires empty scriptSig)\"}",
                         false},
        BytesVerdictCase{"DecodeFailed",
                         "sendrawtransaction RPC error: {\"code\":-22,\"message\":\"TX decode failed\"}", false},
        BytesVerdictCase{"FeeTooLow",
                         "sendrawtransaction RPC error: {\"code\":-26,\"message\":\"min relay fee not met\"}", false}),
    [](const ::testing::TestParamInfo<BytesVerdictCase>& info) { return std::string(info.param.name); });

// Each body uses words close to a reply saying the transaction is already held, yet each must stay
// an rpc refusal that keeps the send.
TEST_F(BitcoinSendTest, RefusalsAlikeInWordsStayRefusals)
{
    funded(Net::signet, {10'000});
    service->prepareSend(signetRecipient, 5'000, 1, false);
    const char* const refusals[] = {
        "sendrawtransaction RPC error: {\"code\":-25,\"message\":\"bad-txns-inputs-missingorspent\"}",
        "sendrawtransaction RPC error: {\"code\":-26,\"message\":\"txn-mempool-conflict\"}",
        "sendrawtransaction RPC error: {\"code\":-26,\"message\":\"an input already in block chain was spent\"}",
        "input already in block chain",
        "Transaction already in block chain? no: its inputs are spent",
    };
    for (const char* body : refusals) {
        SCOPED_TRACE(body);
        // The lambda captures body by reference; it is called within the same iteration, while
        // body is alive.
        primary.onBroadcast([&](const std::string&) { return FakeHttpServer::Reply{400, body, "text/plain"}; });
        try {
            service->signAndBroadcast(testPhrase);
            ADD_FAILURE();
        } catch (const WalletError& e) {
            EXPECT_EQ(e.kind(), WalletError::Kind::rpc);
        }
        // After each refusal the send and the coin are still there for the next body.
        EXPECT_TRUE(service->pendingPsbt());
        EXPECT_EQ(service->balance().confirmedSats, 10'000u);
    }
}

// Change the size of a P2WPKH output's dust limit (294 sat) up to the limit of a script
// that is no witness program (537 sat for 22 bytes) used to go to the miners.
TEST_F(BitcoinSendTest, SmallChangeAboveItsOwnDustLimitIsKept)
{
    funded(Net::signet, {50'000});
    // One input, the payment and a change output at 2 sat/vB.
    const std::uint64_t feeWithChange = btc::TxBuilder::estimateVsize(1, {34, 22}) * 2;
    // From 294, the limit itself, up to 536, one below 537.
    for (std::uint64_t change : {294u, 300u, 536u}) {
        SCOPED_TRACE(change);
        auto prepared = service->prepareSend(signetRecipient, 50'000 - feeWithChange - change, 2, false);
        auto psbt = *service->pendingPsbt();
        ASSERT_EQ(psbt.unsignedTx.outputs.size(), 2u);
        EXPECT_EQ(psbt.unsignedTx.outputs[1].value, change);
        EXPECT_EQ(prepared.feeSats, feeWithChange);
    }
    // Below it the change is too small to spend and goes to the fee.
    auto prepared = service->prepareSend(signetRecipient, 50'000 - feeWithChange - 293, 2, false);
    EXPECT_EQ(service->pendingPsbt()->unsignedTx.outputs.size(), 1u);
    EXPECT_EQ(prepared.feeSats, feeWithChange + 293);
    // What is signed carries the small change, checked independently.
    service->prepareSend(signetRecipient, 50'000 - feeWithChange - 300, 2, false);
    auto psbt = *service->pendingPsbt();
    service->signAndBroadcast(testPhrase);
    btc::Transaction sent = broadcastTx(primary.broadcasts().back());
    ASSERT_EQ(sent.outputs.size(), 2u);
    EXPECT_EQ(sent.outputs[1].value, 300u);
    EXPECT_EQ(sent.outputs[1].scriptPubKey,
              btc::Address::parse(address(Net::signet, Keychain::internal, 0), btc::Network::signet)->scriptPubKey);
    expectVerified(sent, psbt);
    // The 300 sat change is pending after the broadcast.
    EXPECT_EQ(service->balance().pendingSats, 300u);
}

TEST_F(BitcoinSendTest, AmountsNearTwoToThe64AreRefusedNotWrapped)
{
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The largest uint64, written in BTC with eight decimals, parses exactly.
    ASSERT_EQ(BitcoinService::parseBTC("184467440737.09551615"), max);
    funded(Net::signet, {100'000});
    service->prepareSend(signetRecipient, 20'000, 1, false);
    auto kept = service->pendingPsbt();
    // Amounts near the top, each with a small and a huge rate, where amount plus fee would pass
    // 2^64. Each must be refused as insufficient against 0.001 BTC, never wrapped round to a small
    // need.
    for (std::uint64_t amount : {max, max - 100'000, max - 1'000, std::uint64_t(1) << 63}) {
        SCOPED_TRACE(amount);
        for (std::uint64_t rate : {1u, 100'000'000u}) {
            std::string message = messageOf([&] { service->prepareSend(signetRecipient, amount, rate, false); });
            EXPECT_EQ(message.rfind("Could not build the transaction: Insufficient funds: 0.001 BTC available of ", 0),
                      0u)
                << message;
        }
    }
    // The need is told as it is: the whole amount and the fee on top (122 vB at 1 sat/vB).
    ASSERT_EQ(btc::TxBuilder::estimateVsize(1, {34}), 122u);
    // The need is max + 122 sat, printed past 2^64 without wrapping: ...09551615 + 122 =
    // ...09551737.
    EXPECT_EQ(messageOf([&] { service->prepareSend(signetRecipient, max, 1, false); }),
              "Could not build the transaction: Insufficient funds: 0.001 BTC available of 184467440737.09551737 BTC "
              "needed.");
    // Drain at 100,000,000 sat/vB: the fee alone is more than the 100,000 sat available.
    const std::string drain = messageOf([&] { service->prepareSend(signetRecipient, 0, 100'000'000, true); });
    EXPECT_EQ(drain.rfind("Could not build the transaction: Insufficient funds: 0.001 BTC available, ", 0), 0u)
        << drain;
    EXPECT_TRUE(drain.ends_with(" BTC needed for the fee.")) << drain;
    EXPECT_EQ(service->pendingPsbt(), kept);
    // No refusal broadcast anything, and the earlier pending send is unchanged.
    EXPECT_TRUE(primary.broadcasts().empty());
}

TEST_F(BitcoinSendTest, ASendPreparedOnTheOtherNetworkNeverSigns)
{
    funded(Net::signet, {50'000});
    service->prepareSend(signetRecipient, 20'000, 3, false);
    service->switchNetwork(Net::mainnet, testPhrase);
    ASSERT_TRUE(service->pendingPsbt()); // a switch leaves it
    try {
        service->signAndBroadcast(testPhrase);
        ADD_FAILURE();
    } catch (const WalletError& e) {
        // An internalError, not a network error, and the message names both networks.
        EXPECT_EQ(e.kind(), WalletError::Kind::internalError);
        EXPECT_STREQ(e.what(), "This send was reviewed on Bitcoin Signet, but the wallet is now on Bitcoin. "
                               "Review the send again.");
    }
    EXPECT_TRUE(primary.broadcasts().empty());
    EXPECT_TRUE(fallback.broadcasts().empty());
    EXPECT_TRUE(service->pendingPsbt());
    // Back on signet it is the same send again and goes through.
    service->switchNetwork(Net::signet, testPhrase);
    EXPECT_FALSE(service->signAndBroadcast(testPhrase).empty());
}

TEST_F(BitcoinSendTest, AnotherPhraseCannotSign)
{
    funded(Net::signet, {50'000});
    service->prepareSend(signetRecipient, 20'000, 3, false);
    // A valid phrase of a different wallet throws WalletError; nothing is broadcast, and the send
    // is kept.
    EXPECT_THROW(
        service->signAndBroadcast("legal winner thank year wave sausage worth useful legal winner thank yellow"),
        WalletError);
    // Text that is not a phrase at all throws some std::exception.
    EXPECT_THROW(service->signAndBroadcast("not a phrase"), std::exception);
    EXPECT_TRUE(primary.broadcasts().empty());
    EXPECT_TRUE(service->pendingPsbt());
}

TEST_F(BitcoinSendTest, TheOracleNoticesATamperedTransaction)
{
    funded(Net::signet, {50'000});
    service->prepareSend(signetRecipient, 20'000, 3, false);
    auto psbt = *service->pendingPsbt();
    service->signAndBroadcast(testPhrase);
    btc::Transaction sent = broadcastTx(primary.broadcasts()[0]);
    ASSERT_TRUE(bitcoinOracleInstalled());
    btc::Transaction badSignature = sent;
    // Flips one bit in the first witness item, the signature.
    badSignature.inputs[0].witness[0][10] ^= 0x01;
    btc::Transaction moreToRecipient = sent;
    // One more sat to the recipient changes what the signature committed to.
    moreToRecipient.outputs[0].value += 1;
    for (const auto& tx : {badSignature, moreToRecipient}) {
        OracleVerdict verdict = verifyWithBitcoinJs(tx, psbt);
        EXPECT_TRUE(verdict.ran) << verdict.output;
        EXPECT_FALSE(verdict.ok) << verdict.output;
    }
    // A signature checked against the wrong coin value fails as well.
    btc::Psbt wrongValue = psbt;
    // The input value and the output both rise by 1, so the fee is unchanged, but the signature
    // was made over the real coin value.
    wrongValue.inputs[0].witnessUtxo.value += 1;
    wrongValue.unsignedTx.outputs[0].value += 1; // keeps the fee as prepared
    btc::Transaction sentWithMore = sent;
    sentWithMore.outputs[0].value = wrongValue.unsignedTx.outputs[0].value;
    EXPECT_FALSE(verifyWithBitcoinJs(sentWithMore, wrongValue).ok);
}

TEST_F(BitcoinSendTest, FeesDoNotWaitForARunningScan)
{
    auto service = makeService();
    service->configure(testPhrase);
    // The scan's answers wait on the gate until the fees are in: however slow the machine, the
    // scan is still running when they come.
    Gate scanAnswers;
    scanAnswers.hold();
    // Every answer from the fake chain first waits at the gate, so the scan blocks on its first
    // request.
    primary.setBeforeAnswer([&] { scanAnswers.pass(); });
    std::atomic<bool> scanDone{false};
    std::thread scan([&] {
        service->sync();
        scanDone = true;
    });
    // Opens the gate and joins the scan even when an assertion ends the test early, so the thread
    // never outlives the objects it uses.
    struct OpenAtEnd {
        Gate& gate;
        std::thread& scan;
        ~OpenAtEnd()
        {
            gate.open();
            if (scan.joinable()) scan.join();
        }
    } openAtEnd{scanAnswers, scan};
    while (scanAnswers.arrived() < 1) std::this_thread::yield();
    // A queued answer is not the fake chain's, so the gate does not hold it.
    primary.server().enqueue("GET", "/signet/api/v1/fees/recommended",
                             {200, R"({"fastestFee":9,"halfHourFee":7,"hourFee":5,"economyFee":2})"});
    // The fees arrive while the scan is still blocked, so recommendedFees does not wait on a
    // running scan.
    EXPECT_EQ(service->recommendedFees(), (BitcoinService::FeeRates{9, 7, 5, 2}));
    EXPECT_EQ(service->currentNetwork(), Net::signet);
    EXPECT_TRUE(service->isConfigured());
    // The scan is still blocked at the gate.
    EXPECT_FALSE(scanDone.load());
    // Releasing the gate lets the scan finish; the join below waits for it.
    scanAnswers.open();
    scan.join();
    EXPECT_TRUE(scanDone.load());
}
