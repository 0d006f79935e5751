/*
 * Checks how XRPLService signs and submits XRP and RLUSD payments and RLUSD trust-line set-up, and
 * how it settles each outcome. A successful send returns a 64-character hash. A definite failure
 * throws WalletError. When the transaction may still go through, the send throws
 * SendOutcomeUnknown. The XRPLSendTest fixture gives every fake the same account_info result
 * (sequence 7, ledger 1000) and a submit handler that records each blob under a mutex and answers
 * with a settable result. Other tests cover engine results, look-ups by hash with the tx method,
 * lost or unreadable answers, early refusals, network pinning, cancellation and mainnet failover.
 */
#include "Models/SendOutcomeUnknown.h"
#include "XRPLServiceFixture.h"
#include "fakes/Gate.h"
#include "fakes/UntrustedHttpsServer.h"
#include "interop/xrpl/XrplOracle.h"

#include <chrono>
#include <future>

using namespace tarnwell;
using namespace tarnwell::testing::xrpl;
using nlohmann::json;
using Net = tarnwell::xrpl::Network;
using Kind = WalletError::Kind;

namespace {

class XRPLSendTest : public XRPLServiceTest {
protected:
    // Each fake server answers the same way, so a test may pick either network without further
    // setup.
    void SetUp() override
    {
        for (FakeRippled* ledger : {&main1, &main2, &test}) {
            ledger->result("account_info", FakeRippled::accountInfo("50000000", 0, 7, 1000));
            // The submit handler runs on the server's thread while the test may change
            // submitResult_ or read submitted. Both are touched only under blobMutex.
            ledger->answer("submit", [this](const json& params) {
                std::lock_guard lock(blobMutex);
                // A submit without tx_blob records an empty string.
                submitted.push_back(params.value("tx_blob", ""));
                return FakeRippled::Reply{200, json{{"result", submitResult_}}.dump()};
            });
        }
    }

    // A hand-built prepared XRP send of 1.5 XRP by default, with a 12-drop fee and no recipient
    // activation, pinned to the given network.
    XRPLService::PreparedXRPLSend xrpSend(Net network, std::uint64_t drops = 1'500'000) const
    {
        return {otherAccount, drops, "0", false, 12, false, network};
    }
    // A hand-built prepared RLUSD send: zero drops, the amount as text, a 15-drop fee.
    XRPLService::PreparedXRPLSend rlusdSend(Net network, std::string value = "12.5") const
    {
        return {otherAccount, 0, std::move(value), true, 15, false, network};
    }

    void setSubmitResult(json result)
    {
        std::lock_guard lock(blobMutex);
        submitResult_ = std::move(result);
    }

    std::string lastBlob()
    {
        std::lock_guard lock(blobMutex);
        // An empty string means nothing was submitted yet; callers check for it before decoding.
        return submitted.empty() ? std::string() : submitted.back();
    }

    // By default every submission is applied with tesSUCCESS.
    json submitResult_ = {{"engine_result", "tesSUCCESS"}, {"engine_result_message", "The transaction was applied."}};
    std::mutex blobMutex;
    std::vector<std::string> submitted;
};

} // namespace

// What we submit decodes to exactly the expected fields, its signature holds, and xrpl
// signing the same transaction with the same key gives the same blob and hash.
TEST_F(XRPLSendTest, SignedBlobsAgreeWithXrpl)
{
    const std::string own = ownAddress();
    struct Case {
        const char* name;
        Net network;
        std::function<std::string()> run;
        json expected;
    };
    // Sequence 7 and LastLedgerSequence 1030 (the ledger_index 1000 plus 30) come from the
    // fixture's account_info. Payment fees come from the prepared send, 12 or 15 drops. A TrustSet
    // carries a 12-drop fee, and the method log below shows no fee request made for it. The issuer
    // follows the network of each case.
    const Case cases[] = {
        {"XRP payment",
         Net::testnet,
         [&] { return service.send(xrpSend(Net::testnet), testPhrase); },
         {{"TransactionType", "Payment"},
          {"Flags", 0},
          {"Sequence", 7},
          {"LastLedgerSequence", 1030},
          {"Amount", "1500000"},
          {"Fee", "12"},
          {"Account", own},
          {"Destination", otherAccount}}},
        {"RLUSD payment",
         Net::testnet,
         [&] { return service.send(rlusdSend(Net::testnet), testPhrase); },
         {{"TransactionType", "Payment"},
          {"Flags", 0},
          {"Sequence", 7},
          {"LastLedgerSequence", 1030},
          {"Amount", {{"currency", rlusdHex}, {"issuer", testnetIssuer}, {"value", "12.5"}}},
          {"Fee", "15"},
          {"Account", own},
          {"Destination", otherAccount}}},
        {"RLUSD payment on mainnet",
         Net::mainnet,
         [&] { return service.send(rlusdSend(Net::mainnet), testPhrase); },
         {{"TransactionType", "Payment"},
          {"Flags", 0},
          {"Sequence", 7},
          {"LastLedgerSequence", 1030},
          {"Amount", {{"currency", rlusdHex}, {"issuer", mainnetIssuer}, {"value", "12.5"}}},
          {"Fee", "15"},
          {"Account", own},
          {"Destination", otherAccount}}},
        {"TrustSet",
         Net::testnet,
         [&] { return service.createRLUSDTrustline(testPhrase); },
         {{"TransactionType", "TrustSet"},
          {"Flags", 131072},
          {"Sequence", 7},
          {"LastLedgerSequence", 1030},
          {"LimitAmount", {{"currency", rlusdHex}, {"issuer", testnetIssuer}, {"value", "1000000000"}}},
          {"Fee", "12"},
          {"Account", own}}},
        {"TrustSet on mainnet",
         Net::mainnet,
         [&] { return service.createRLUSDTrustline(testPhrase); },
         {{"TransactionType", "TrustSet"},
          {"Flags", 131072},
          {"Sequence", 7},
          {"LastLedgerSequence", 1030},
          {"LimitAmount", {{"currency", rlusdHex}, {"issuer", mainnetIssuer}, {"value", "1000000000"}}},
          {"Fee", "12"},
          {"Account", own}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case configures its own network, so submissions land on test or main1 according to
        // the case.
        configureOn(c.network);
        const std::string hash = c.run();
        const std::string blob = lastBlob();
        ASSERT_FALSE(blob.empty());
        // Upper-case hex, two digits per byte, no prefix.
        EXPECT_EQ(blob.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        // judgeSignedBlob reports an empty error only when it could decode the blob; the other
        // checks need that.
        const auto verdict = judgeSignedBlob(blob);
        ASSERT_EQ(verdict.error, "");
        EXPECT_EQ(withoutSignature(verdict.fields), c.expected);
        EXPECT_TRUE(verdict.signatureValid);
        EXPECT_EQ(verdict.signer, own);
        // Equal blobs and hashes mean the service's serialization and signing agree byte for byte
        // with xrpl's.
        EXPECT_EQ(blob, verdict.xrplBlob);
        EXPECT_EQ(hash, verdict.xrplHash);
    }
    // Each operation asked for the account, then submitted, on its own network only.
    EXPECT_EQ(test.methods(),
              (std::vector<std::string>{"account_info", "submit", "account_info", "submit", "account_info", "submit"}));
    EXPECT_EQ(main1.methods(), (std::vector<std::string>{"account_info", "submit", "account_info", "submit"}));
    EXPECT_EQ(main2.server().receivedCount(), 0u);
    EXPECT_EQ(test.calls()[0], (json{{"method", "account_info"},
                                     {"params", json::array({{{"account", own}, {"ledger_index", "validated"}}})}}));
    // The submit body carries the recorded blob as its single tx_blob parameter.
    EXPECT_EQ(test.calls()[1], (json{{"method", "submit"}, {"params", json::array({{{"tx_blob", submitted[0]}}})}}));
}

TEST_F(XRPLSendTest, TheServersHashIsReturnedWhenItNamesOurTransaction)
{
    configureOn(Net::testnet);
    const std::string ours = service.send(xrpSend(Net::testnet), testPhrase); // no tx_json: our own id
    ASSERT_EQ(ours.size(), 64u);
    std::string lower = ours;
    // A lower-case copy of the service's own hash, to test that the server's spelling of the same
    // hash is accepted.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    setSubmitResult({{"engine_result", "tesSUCCESS"}, {"tx_json", {{"hash", lower}}}});
    // A server hash that names this transaction, in any letter case, is returned as the server
    // wrote it.
    EXPECT_EQ(service.send(xrpSend(Net::testnet), testPhrase), lower);
    // An answer naming another hash is about another transaction: ours is looked up by its own.
    setSubmitResult({{"engine_result", "tesSUCCESS"}, {"tx_json", {{"hash", std::string(64, 'A')}}}});
    std::vector<std::string> lookedUp;
    // With the server naming some other hash, the service looks its own hash up with tx. This
    // answer names that hash, unvalidated, and that is enough for the send to count as made.
    test.answer("tx", [&lookedUp](const json& params) {
        lookedUp.push_back(params.value("transaction", ""));
        return FakeRippled::Reply{
            200, json{{"result", {{"hash", lookedUp.back()}, {"validated", false}, {"status", "success"}}}}.dump()};
    });
    EXPECT_EQ(service.send(xrpSend(Net::testnet), testPhrase), ours);
    EXPECT_EQ(lookedUp, std::vector<std::string>{ours});
    // A hash that is not text is ignored, and the service returns its own.
    setSubmitResult({{"engine_result", "tesSUCCESS"}, {"tx_json", {{"hash", 5}}}});
    EXPECT_EQ(service.send(xrpSend(Net::testnet), testPhrase), ours);
}

TEST_F(XRPLSendTest, EngineResults)
{
    configureOn(Net::testnet);
    // A used sequence number is looked up first; not found, the refusal stands.
    test.answer("tx", [](const json&) {
        return FakeRippled::Reply{200, json{{"result", {{"error", "txnNotFound"}, {"status", "error"}}}}.dump()};
    });
    struct Case {
        json result;
        std::optional<std::string> error; // nullopt: success
    };
    // tesSUCCESS, terQUEUED and terQUEUED_LATER count as sent. Any other code fails with its
    // engine_result_message when that is text, otherwise with the code itself. Codes are compared
    // exactly, so "TESSUCCESS" and "tesSUCCESS " fail. A missing or non-text engine_result fails
    // as "unknown".
    const Case cases[] = {
        {{{"engine_result", "tesSUCCESS"}}, std::nullopt},
        {{{"engine_result", "terQUEUED"}, {"engine_result_message", "Held until escalated fee drops."}}, std::nullopt},
        {{{"engine_result", "terQUEUED_LATER"}}, std::nullopt},
        {{{"engine_result", "tefPAST_SEQ"}, {"engine_result_message", "This sequence number has already passed."}},
         "This sequence number has already passed."},
        {{{"engine_result", "tecUNFUNDED_PAYMENT"}}, "tecUNFUNDED_PAYMENT"},
        {{{"engine_result", "TESSUCCESS"}, {"engine_result_message", "odd"}}, "odd"},
        {{{"engine_result", "tesSUCCESS "}}, "tesSUCCESS "},
        {json::object(), "unknown"},
        {{{"engine_result", 0}, {"engine_result_message", 1}}, "unknown"},
        {{{"error", "invalidTransaction"}, {"error_exception", "fails local checks"}}, "unknown"},
    };
    for (const auto& c : cases) {
        setSubmitResult(c.result);
        if (c.error)
            expectWalletError([&] { service.send(xrpSend(Net::testnet), testPhrase); }, Kind::rpc,
                              "Network error: " + *c.error);
        else
            EXPECT_EQ(service.send(xrpSend(Net::testnet), testPhrase).size(), 64u) << c.result;
    }
    // tefALREADY names this very transaction: never a refusal; not found yet, it may still go
    // through.
    setSubmitResult({{"engine_result", "tefALREADY"},
                     {"engine_result_message", "The exact transaction was already in this ledger."}});
    // tefALREADY with a look-up that finds nothing leaves the outcome open rather than failing.
    EXPECT_THROW(service.send(xrpSend(Net::testnet), testPhrase), SendOutcomeUnknown);
}

// Only "txnNotFound" says the ledger lacks the transaction; any other error of the look-up is
// no answer, so a used sequence number's refusal does not stand on it.
TEST_F(XRPLSendTest, ALookUpThatAnswersAnErrorIsNoAnswer)
{
    configureOn(Net::testnet);
    setSubmitResult(
        {{"engine_result", "tefPAST_SEQ"}, {"engine_result_message", "This sequence number has already passed."}});
    // Each of these look-up errors leaves a tefPAST_SEQ refusal unsettled, so the send ends as
    // SendOutcomeUnknown.
    for (const char* error : {"tooBusy", "noNetwork", "noCurrent", "internal"}) {
        SCOPED_TRACE(error);
        test.answer("tx", [error](const json&) {
            return FakeRippled::Reply{200, json{{"result", {{"error", error}, {"status", "error"}}}}.dump()};
        });
        EXPECT_THROW(service.send(xrpSend(Net::testnet), testPhrase), SendOutcomeUnknown);
    }
    // An answer about another transaction says nothing of this one either.
    test.answer("tx", [](const json&) {
        // A validated transaction under another hash says nothing about ours, so this also ends as
        // unknown.
        return FakeRippled::Reply{200, json{{"result", {{"hash", std::string(64, 'A')}, {"validated", true}}}}.dump()};
    });
    EXPECT_THROW(service.send(xrpSend(Net::testnet), testPhrase), SendOutcomeUnknown);
    test.answer("tx", [](const json&) {
        return FakeRippled::Reply{200, json{{"result", {{"error", "txnNotFound"}, {"status", "error"}}}}.dump()};
    });
    // Only txnNotFound lets the sequence refusal stand as the failure.
    expectWalletError([&] { service.send(xrpSend(Net::testnet), testPhrase); }, Kind::rpc,
                      "Network error: This sequence number has already passed.");
}

// A preliminary result (ter...) is no verdict: the server may hold the transaction and apply it
// in a later ledger, so it is looked up by its hash. A used sequence number is looked up too and
// stands only when the ledger does not hold it; a malformed transaction (tem...) never applies.
TEST_F(XRPLSendTest, APreliminaryResultIsLookedUp)
{
    using Reply = FakeRippled::Reply;
    configureOn(Net::testnet);
    // Builds a tx answer that names whatever hash was asked for, with the given validated flag and
    // final TransactionResult.
    const auto found = [](const char* result, bool validated) {
        return FakeRippled::Handler([result, validated](const json& params) {
            return Reply{200, json{{"result",
                                    {{"hash", params.value("transaction", "")},
                                     {"validated", validated},
                                     {"meta", {{"TransactionResult", result}}}}}}
                                  .dump()};
        });
    };
    const auto lookUpError = [](const char* error) {
        return FakeRippled::Handler([error](const json&) {
            return Reply{200, json{{"result", {{"error", error}, {"status", "error"}}}}.dump()};
        });
    };
    const FakeRippled::Handler notFound = lookUpError("txnNotFound");
    // Drops the look-up's connection without any answer.
    const FakeRippled::Handler dropped = [](const json&) { return Reply{.dropWithoutAnswer = true}; };
    enum class Outcome { sent, unknown, failed };
    struct Row {
        const char* engine;
        const char* words;
        FakeRippled::Handler tx; // empty: no look-up expected
        Outcome outcome;
        std::string failure = {};
    };
    // terQUEUED counts as sent with no look-up. Any other ter result is looked up: tesSUCCESS
    // found, validated or not, counts as sent. A tec result found in a validated ledger fails with
    // the words for that code. Not found, a look-up error or a dropped look-up leave the outcome
    // unknown. tefPAST_SEQ not found fails with its own words. temBAD_FEE and the upper-case
    // "TERPRE_SEQ" fail at once without a look-up.
    const Row rows[] = {
        {"terQUEUED", "Held until escalated fee drops.", {}, Outcome::sent},
        {"terINSUF_FEE_B", "Account balance can't pay fee.", found("tesSUCCESS", true), Outcome::sent},
        {"terINSUF_FEE_B", "Account balance can't pay fee.", found("tesSUCCESS", false), Outcome::sent},
        {"terINSUF_FEE_B", "Account balance can't pay fee.", found("tecUNFUNDED_PAYMENT", true), Outcome::failed,
         "Network error: Insufficient XRP balance to send."},
        {"terINSUF_FEE_B", "Account balance can't pay fee.", notFound, Outcome::unknown},
        {"terINSUF_FEE_B", "Account balance can't pay fee.", lookUpError("tooBusy"), Outcome::unknown},
        {"terPRE_SEQ", "Missing/inapplicable prior transaction.", found("tesSUCCESS", true), Outcome::sent},
        {"terPRE_SEQ", "Missing/inapplicable prior transaction.", notFound, Outcome::unknown},
        {"terPRE_SEQ", "Missing/inapplicable prior transaction.", dropped, Outcome::unknown},
        {"terRETRY", "Retry transaction.", found("tecNO_DST_INSUF_XRP", true), Outcome::failed,
         "Network error: Destination does not exist. Too little XRP sent to create it."},
        {"terNO_ACCOUNT", "The source account does not exist.", notFound, Outcome::unknown},
        {"tefPAST_SEQ", "This sequence number has already passed.", found("tesSUCCESS", true), Outcome::sent},
        {"tefPAST_SEQ", "This sequence number has already passed.", notFound, Outcome::failed,
         "Network error: This sequence number has already passed."},
        {"temBAD_FEE",
         "Invalid fee, negative or not XRP.",
         {},
         Outcome::failed,
         "Network error: Invalid fee, negative or not XRP."},
        {"TERPRE_SEQ", "odd", {}, Outcome::failed, "Network error: odd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.engine) + (row.tx ? ", looked up" : ""));
        test.server().clearLog();
        setSubmitResult({{"engine_result", row.engine}, {"engine_result_message", row.words}});
        // Rows that expect no look-up still get a notFound answer, so an unexpected tx request
        // finishes and shows up in the method check below.
        test.answer("tx", row.tx ? row.tx : notFound);
        std::string hash;
        std::string failure;
        std::string unknownId;
        try {
            hash = service.send(xrpSend(Net::testnet), testPhrase);
        } catch (const SendOutcomeUnknown& error) {
            failure = error.what();
            unknownId = error.identifier();
            EXPECT_EQ(row.outcome, Outcome::unknown) << failure;
            EXPECT_NE(failure.find("may still go through"), std::string::npos) << failure;
        } catch (const WalletError& error) {
            failure = error.what();
            EXPECT_EQ(row.outcome, Outcome::failed) << failure;
            EXPECT_EQ(failure, row.failure);
        }
        std::vector<std::string> methods = {"account_info", "submit"};
        if (row.tx) methods.push_back("tx");
        EXPECT_EQ(test.methods(), methods);
        // The hash the service looked up. Later checks compare it with the returned hash and with
        // the SendOutcomeUnknown identifier.
        const std::string ours = row.tx ? test.calls().back()["params"][0].value("transaction", "") : std::string();
        if (row.tx) {
            EXPECT_EQ(ours.size(), 64u);
        }
        if (row.outcome == Outcome::sent) {
            EXPECT_TRUE(failure.empty()) << failure;
            // For a looked-up row the returned hash must be the one looked up; otherwise only its
            // length is checked.
            EXPECT_EQ(hash, row.tx ? ours : hash);
            EXPECT_EQ(hash.size(), 64u);
        }
        if (row.outcome == Outcome::unknown) {
            EXPECT_EQ(unknownId, ours);
        }
    }
}

// Each refusal here comes before any request, as the final count confirms.
TEST_F(XRPLSendTest, RefusalsBeforeAnyRequest)
{
    // Not configured.
    expectWalletError([&] { service.send(xrpSend(Net::testnet), testPhrase); }, Kind::internalError,
                      "XRPL not configured.");
    expectWalletError([&] { service.createRLUSDTrustline(testPhrase); }, Kind::internalError, "XRPL not configured.");
    configureOn(Net::testnet);
    // A phrase that yields no key.
    for (const char* phrase : {"", "abandon abandon abandon",
                               "abandon abandon abandon abandon abandon abandon "
                               "abandon abandon abandon abandon abandon abandon"}) {
        expectWalletError([&] { service.send(xrpSend(Net::testnet), phrase); }, Kind::invalidMnemonic);
        expectWalletError([&] { service.createRLUSDTrustline(phrase); }, Kind::invalidMnemonic);
    }
    // Amounts the ledger cannot take.
    expectWalletError([&] { service.send(rlusdSend(Net::testnet, "12345678901234567"), testPhrase); },
                      Kind::internalError,
                      "The XRP Ledger keeps at most 16 significant digits of an RLUSD amount. Enter fewer digits.");
    expectWalletError([&] { service.send(xrpSend(Net::testnet, 100'000'000'000'000'001ull), testPhrase); },
                      Kind::internalError, "The amount is more than the XRP Ledger allows (100,000,000,000 XRP).");
    // The largest 64-bit value is refused as Kind::internalError like any other amount over the
    // limit.
    expectWalletError(
        [&] { service.send(xrpSend(Net::testnet, std::numeric_limits<std::uint64_t>::max()), testPhrase); },
        Kind::internalError);
    // A recipient that is no address.
    auto bad = xrpSend(Net::testnet);
    bad.recipient = "nobody";
    expectWalletError([&] { service.send(bad, testPhrase); }, Kind::invalidAddress);
    EXPECT_EQ(requestCount(), 0u);
}

// A fee the ledger's format cannot hold (only a hand-made prepared send has one) is a
// signing failure, and nothing is submitted.
TEST_F(XRPLSendTest, AFeeTheLedgerCannotHoldIsASigningFailure)
{
    configureOn(Net::testnet);
    auto prepared = xrpSend(Net::testnet);
    // One drop above 100,000,000,000,000,000, the same bound as for amounts.
    prepared.feeDrops = 100'000'000'000'000'001ull;
    expectWalletError([&] { service.send(prepared, testPhrase); }, Kind::signingFailed);
    // The account is read first, then signing fails, so no submit is ever made.
    EXPECT_EQ(test.methods(), std::vector<std::string>{"account_info"});
}

TEST_F(XRPLSendTest, ASendGoesOnlyToTheNetworkItWasReviewedOn)
{
    configureOn(Net::testnet);
    // A send prepared on testnet stays pinned to testnet. After the switch it is refused with a
    // message naming both networks.
    const auto prepared = rlusdSend(Net::testnet);
    service.switchNetwork(Net::mainnet);
    expectWalletError([&] { service.send(prepared, testPhrase); }, Kind::internalError,
                      "This send was reviewed on XRPL Testnet, but XRP Ledger is selected now. Review the send again.");
    service.switchNetwork(Net::testnet);
    expectWalletError([&] { service.send(xrpSend(Net::mainnet), testPhrase); }, Kind::internalError,
                      "This send was reviewed on XRP Ledger, but XRPL Testnet is selected now. Review the send again.");
    EXPECT_EQ(requestCount(), 0u);
    // Back on the reviewed network it goes through.
    EXPECT_EQ(service.send(prepared, testPhrase).size(), 64u);
}

TEST_F(XRPLSendTest, SequenceAndLedgerBound)
{
    configureOn(Net::testnet);
    const std::string noSequence = "Network error: Could not read the account sequence.";
    struct Case {
        const char* name;
        json info;
        std::optional<std::uint32_t> lastLedger; // nullopt: refused
    };
    // LastLedgerSequence is ledger_index + 30 and must fit 32 bits. 4,294,967,265 + 30 =
    // 4,294,967,295 is the highest that fits, and 4,294,967,266 + 30 overflows. An unknown
    // account, a missing, text or over-32-bit Sequence, or a missing, text or negative
    // ledger_index all refuse with the same message.
    const Case cases[] = {
        {"ledger 1000", FakeRippled::accountInfo("1", 0, 7, 1000), 1030},
        {"highest that still fits", FakeRippled::accountInfo("1", 0, 7, 4'294'967'265ull), 4'294'967'295u},
        {"within 30 of the top", FakeRippled::accountInfo("1", 0, 7, 4'294'967'266ull), std::nullopt},
        {"unknown account", FakeRippled::actNotFound(), std::nullopt},
        {"no account_data", {{"ledger_index", 1000}}, std::nullopt},
        {"no Sequence", {{"account_data", {{"Balance", "1"}}}, {"ledger_index", 1000}}, std::nullopt},
        {"Sequence as text", {{"account_data", {{"Sequence", "7"}}}, {"ledger_index", 1000}}, std::nullopt},
        {"Sequence beyond 32 bits", FakeRippled::accountInfo("1", 0, 4'294'967'296ull, 1000), std::nullopt},
        {"no ledger_index", {{"account_data", {{"Sequence", 7}}}}, std::nullopt},
        {"ledger_index as text", {{"account_data", {{"Sequence", 7}}}, {"ledger_index", "1000"}}, std::nullopt},
        {"negative ledger_index", {{"account_data", {{"Sequence", 7}}}, {"ledger_index", -1}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test.result("account_info", c.info);
        {
            // Cleared under the handler's lock so the emptiness check below sees only this case's
            // submissions.
            std::lock_guard lock(blobMutex);
            submitted.clear();
        }
        if (c.lastLedger) {
            service.send(xrpSend(Net::testnet), testPhrase);
            const auto decoded = tarnwell::testing::xrpl::runOracleOnce({{"op", "decode"}, {"hex", lastBlob()}});
            EXPECT_EQ(decoded["json"]["LastLedgerSequence"].get<std::uint64_t>(), *c.lastLedger);
            EXPECT_EQ(decoded["json"]["Sequence"].get<std::uint64_t>(), 7u);
        } else {
            expectWalletError([&] { service.send(xrpSend(Net::testnet), testPhrase); }, Kind::rpc, noSequence);
            // Trust-line set-up reads the account the same way and is refused with the same
            // message.
            expectWalletError([&] { service.createRLUSDTrustline(testPhrase); }, Kind::rpc, noSequence);
            EXPECT_TRUE(submitted.empty());
        }
    }
}

// An answer that cannot be read, or a gateway's, says nothing of the blob: it is looked up,
// and not found, it may still go through. A client error is the server's refusal.
TEST_F(XRPLSendTest, NetworkFailuresOfTheSubmit)
{
    configureOn(Net::testnet);
    // Every look-up finds nothing here, so each open case ends as SendOutcomeUnknown.
    test.answer("tx", [](const json&) {
        return FakeRippled::Reply{200, json{{"result", {{"error", "txnNotFound"}, {"status", "error"}}}}.dump()};
    });
    // A result that is an array cannot be read, so the blob's fate is open and it is looked up.
    test.answer("submit", [](const json&) { return FakeRippled::Reply{200, R"({"result":[]})"}; });
    EXPECT_THROW(service.send(xrpSend(Net::testnet), testPhrase), SendOutcomeUnknown);
    // A 502 from the gateway is treated like an unreadable answer: the blob is looked up, and the
    // trust-line set-up ends as unknown.
    test.answer("submit", [](const json&) { return FakeRippled::Reply{502, "Bad Gateway"}; });
    EXPECT_THROW(service.createRLUSDTrustline(testPhrase), SendOutcomeUnknown);
    EXPECT_EQ(test.methods(),
              (std::vector<std::string>{"account_info", "submit", "tx", "account_info", "submit", "tx"}));
    test.server().clearLog();
    // A 400 counts as the server's refusal: the send fails with the parse message, and no look-up
    // follows.
    test.answer("submit", [](const json&) { return FakeRippled::Reply{400, "Bad Request"}; });
    expectWalletError([&] { service.createRLUSDTrustline(testPhrase); }, Kind::rpc,
                      "Network error: The data couldn't be read because it isn't in the correct format.");
    EXPECT_EQ(test.methods(), (std::vector<std::string>{"account_info", "submit"}));
}

// A network switch while a send is under way does not move the rest of it elsewhere.
TEST_F(XRPLSendTest, ASwitchDuringTheOperationChangesNothingOfIt)
{
    configureOn(Net::testnet);
    // The switch happens while the service is waiting for account_info. The blob still names the
    // testnet issuer and goes to the test server.
    test.answer("account_info", [this](const json&) {
        service.switchNetwork(Net::mainnet);
        return FakeRippled::Reply{200, json{{"result", FakeRippled::accountInfo("50000000", 0, 7, 1000)}}.dump()};
    });
    service.send(rlusdSend(Net::testnet), testPhrase);
    auto fields = tarnwell::testing::xrpl::runOracleOnce({{"op", "decode"}, {"hex", lastBlob()}})["json"];
    EXPECT_EQ(fields["Amount"]["issuer"], testnetIssuer);

    service.switchNetwork(Net::testnet);
    service.createRLUSDTrustline(testPhrase);
    fields = tarnwell::testing::xrpl::runOracleOnce({{"op", "decode"}, {"hex", lastBlob()}})["json"];
    EXPECT_EQ(fields["LimitAmount"]["issuer"], testnetIssuer);

    EXPECT_EQ(test.methods(), (std::vector<std::string>{"account_info", "submit", "account_info", "submit"}));
    EXPECT_EQ(main1.server().receivedCount() + main2.server().receivedCount(), 0u);
    // The switch itself took effect; only the operation already under way kept its network.
    EXPECT_EQ(service.currentNetwork(), Net::mainnet);
}

TEST_F(XRPLSendTest, ACancelledOperationStopsWithoutARequest)
{
    configureOn(Net::testnet);
    std::stop_source source;
    // Stop is requested before any call, so each method throws HttpCancelled without sending a
    // request.
    source.request_stop();
    EXPECT_THROW(service.send(xrpSend(Net::testnet), testPhrase, source.get_token()), HttpCancelled);
    EXPECT_THROW(service.fetchBalances(source.get_token()), HttpCancelled);
    EXPECT_THROW(service.estimateSend(otherAccount, 1'000'000, "0", false, source.get_token()), HttpCancelled);
    EXPECT_EQ(requestCount(), 0u);
}

// A submission that went out and whose answer was lost (a dropped connection, also after the
// server held it) is looked up by its hash before it is called failed; one that never reached a server, or
// that a server refused while none had lost its answer, is a failure as it was.
TEST_F(XRPLSendTest, ASubmissionWhoseAnswerIsLostIsLookedUpByItsHash)
{
    using Reply = FakeRippled::Reply;
    // The Gate lets a test thread block the submit handler and release it on cue; pass() is the
    // point where the handler waits.
    tarnwell::testing::Gate held; // a submission the server holds until the test lets it lose its connection
    held.hold();
    const Reply dropped{.dropWithoutAnswer = true};
    const auto found = [](json meta, bool validated) {
        return [meta, validated](const json& params) {
            json result = {{"hash", params.value("transaction", "")}, {"validated", validated}, {"status", "success"}};
            if (!meta.is_null()) result["meta"] = meta;
            return Reply{200, json{{"result", result}}.dump()};
        };
    };
    const FakeRippled::Handler notFound = [](const json&) {
        return Reply{200, json{{"result", {{"error", "txnNotFound"}, {"status", "error"}}}}.dump()};
    };
    const FakeRippled::Handler otherHash = [](const json&) {
        return Reply{200, json{{"result", {{"hash", std::string(64, 'A')}, {"validated", true}}}}.dump()};
    };
    const FakeRippled::Handler drop = [&](const json&) { return dropped; };
    const FakeRippled::Handler holdThenDrop = [&held, dropped](const json&) {
        held.pass();
        return dropped;
    };
    const FakeRippled::Handler refuse = [](const json&) {
        return Reply{200, json{{"result",
                                {{"engine_result", "tecUNFUNDED_PAYMENT"},
                                 {"engine_result_message", "Insufficient XRP balance to send."}}}}
                              .dump()};
    };
    const FakeRippled::Handler pastSeq = [](const json&) {
        return Reply{200, json{{"result",
                                {{"engine_result", "tefPAST_SEQ"},
                                 {"engine_result_message", "This sequence number has already passed."}}}}
                              .dump()};
    };
    const FakeRippled::Handler tookAnother = [](const json&) { // its answer is about another transaction
        return Reply{200, json{{"result",
                                {{"engine_result", "tesSUCCESS"},
                                 {"engine_result_message", "The transaction was applied."},
                                 {"tx_json", {{"hash", std::string(64, 'B')}}}}}}
                              .dump()};
    };
    const auto gateway = [](int status) {
        return FakeRippled::Handler([status](const json&) { return Reply{status, "<html>gateway</html>"}; });
    };
    const FakeRippled::Handler unreadable = [](const json&) { return Reply{200, R"({"result":)"}; };
    // A redirect to the loopback discard port, so the submission reaches no server. That is a
    // plain failure, with no look-up.
    const FakeRippled::Handler elsewhere = [](const json&) { // sends the submission on to no server
        return Reply{.status = 307, .headers = {{"Location", "http://127.0.0.1:9/"}}};
    };
    tarnwell::testing::UntrustedHttpsServer untrusted;
    // A redirect to a server whose TLS handshake fails; the blob never reaches a ledger, so no
    // look-up follows.
    const FakeRippled::Handler untrustedElsewhere = [&](const json&) { return untrusted.redirect(); };
    enum class Outcome { sent, unknown, failed };
    struct Row {
        const char* what;
        FakeRippled::Handler submit;
        FakeRippled::Handler tx; // empty: no look-up expected
        Outcome outcome;
        std::string failure = {};
        bool held = false; // the submission is held until released
    };
    // A dropped answer, a gateway's 503 or 504, an unreadable body, a tefPAST_SEQ refusal, or a
    // success naming another hash is looked up. Found, it counts as sent; found failed in a
    // validated ledger, it fails with the code's words, or with the bare code when no words are
    // known. Otherwise the outcome stays unknown. A tec refusal, a redirect nowhere or a failed
    // handshake fail at once.
    const Row rows[] = {
        {"dropped, then found validated", drop, found({{"TransactionResult", "tesSUCCESS"}}, true), Outcome::sent},
        {"dropped, then found unvalidated", drop, found(nullptr, false), Outcome::sent},
        {"dropped, not found", drop, notFound, Outcome::unknown},
        {"dropped, another hash found", drop, otherHash, Outcome::unknown},
        {"dropped, the look-up dropped too", drop, drop, Outcome::unknown},
        {"dropped, found failed in a validated ledger", drop,
         found({{"TransactionResult", "tecUNFUNDED_PAYMENT"}}, true), Outcome::failed,
         "Network error: Insufficient XRP balance to send."},
        {"dropped, found failed with a code of no known words", drop,
         found({{"TransactionResult", "tecSOMETHING_NEW"}}, true), Outcome::failed, "Network error: tecSOMETHING_NEW"},
        {"taken under another hash, then found", tookAnother, found(nullptr, false), Outcome::sent},
        {"taken under another hash, not found", tookAnother, notFound, Outcome::unknown},
        {"a gateway's 504, then found", gateway(504), found(nullptr, false), Outcome::sent},
        {"a gateway's 503, not found", gateway(503), notFound, Outcome::unknown},
        {"an unreadable answer, then found", unreadable, found(nullptr, false), Outcome::sent},
        {"sequence passed, this very one", pastSeq, found({{"TransactionResult", "tesSUCCESS"}}, true), Outcome::sent},
        {"sequence passed, not ours", pastSeq, notFound, Outcome::failed,
         "Network error: This sequence number has already passed."},
        {"held, then dropped, then found", holdThenDrop, found(nullptr, false), Outcome::sent, {}, true},
        {"held, then dropped, not found", holdThenDrop, notFound, Outcome::unknown, {}, true},
        {"refused", refuse, {}, Outcome::failed, "Network error: Insufficient XRP balance to send."},
        {"never reached a server", elsewhere, {}, Outcome::failed, "Network error: Could not connect to the server."},
        {"its handshake failed",
         untrustedElsewhere,
         {},
         Outcome::failed,
         std::string("Network error: ") + tarnwell::testing::UntrustedHttpsServer::handshakeFailure},
    };
    // A service of its own that uses the real HTTP client, and its own time-out.
    preferences->set(std::string(XRPLService::networkKey), "testnet");
    // The service's own time-out: no row waits for it, and a handshake can take seconds on a
    // busy machine (under a sanitizer, say), which a short one would count as a lost answer.
    XRPLService sender{preferences, defaultHttpClient(), {{main1.url(), main2.url()}, {test.url()}}};
    sender.configure(testPhrase);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test.server().clearLog();
        test.answer("submit", row.submit);
        test.answer("tx", row.tx ? row.tx : notFound);
        std::string hash;
        std::string failure;
        // The arrival count is taken before the send starts, so the wait below is for this row's
        // own submission and not an earlier one.
        const std::size_t arrivals = held.arrived() + 1;
        // The send runs on its own thread because a held row blocks inside the submit until the
        // test releases it.
        auto sending = std::async(std::launch::async, [&] { return sender.send(xrpSend(Net::testnet), testPhrase); });
        if (row.held) {
            // Waits until the submission has reached the handler, then releases it so the handler
            // drops the connection.
            ASSERT_TRUE(held.waitForArrivals(arrivals));
            held.releaseOne();
        }
        try {
            hash = sending.get();
        } catch (const SendOutcomeUnknown& error) {
            failure = error.what();
            EXPECT_EQ(row.outcome, Outcome::unknown);
            // The unknown outcome names the transaction by the hash that was looked up.
            EXPECT_EQ(error.subject(), "transaction " + test.calls().back()["params"][0].value("transaction", ""));
        } catch (const WalletError& error) {
            failure = error.what();
            EXPECT_EQ(row.outcome, Outcome::failed);
            EXPECT_EQ(failure, row.failure);
        }
        std::vector<std::string> methods = {"account_info", "submit"};
        if (row.tx) methods.push_back("tx");
        EXPECT_EQ(test.methods(), methods);
        if (row.tx) {
            const json lookup = test.calls().back()["params"][0];
            // The look-up asks for the transaction in JSON, not binary, by its 64-character hash.
            EXPECT_EQ(lookup["binary"], false);
            EXPECT_EQ(lookup["transaction"].get<std::string>().size(), 64u);
            if (row.outcome == Outcome::sent) {
                EXPECT_EQ(hash, lookup["transaction"]);
            }
        }
        if (row.outcome == Outcome::sent) {
            EXPECT_TRUE(failure.empty()) << failure;
        }
    }
}

// A submission the person stopped while it was under way is no lost answer: it ends as stopped,
// and nothing is looked up.
TEST_F(XRPLSendTest, AStoppedSubmissionIsNotLookedUp)
{
    configureOn(Net::testnet);
    tarnwell::testing::Gate held;
    held.hold();
    // The handler blocks at pass() until the test opens the gate, so the stop arrives while the
    // submission is under way.
    test.answer("submit", [&](const json&) {
        held.pass();
        return FakeRippled::Reply{200, json{{"result", {{"engine_result", "tesSUCCESS"}}}}.dump()};
    });
    std::stop_source stop;
    auto sending =
        std::async(std::launch::async, [&] { service.send(xrpSend(Net::testnet), testPhrase, stop.get_token()); });
    ASSERT_TRUE(held.waitForArrivals(1));
    stop.request_stop();
    // The stopped send throws HttpCancelled rather than counting as a lost answer. Opening the
    // gate afterwards lets the server thread finish; the log shows no tx request.
    EXPECT_THROW(sending.get(), HttpCancelled);
    held.open();
    EXPECT_EQ(test.methods(), (std::vector<std::string>{"account_info", "submit"}));
}

// A server that lost its answer may have passed the blob on: the next one's refusal
// (the sequence has passed, since it is in a ledger) does not settle it; the look-up does.
TEST_F(XRPLSendTest, ARefusalAfterALostAnswerIsLookedUp)
{
    configureOn(Net::mainnet);
    // main1 loses both the submit answer and the look-up answer. Its lost answer means main2's
    // tefPAST_SEQ may simply be this very transaction.
    main1.answer("submit", [](const json&) { return FakeRippled::Reply{.dropWithoutAnswer = true}; });
    main1.answer("tx", [](const json&) { return FakeRippled::Reply{.dropWithoutAnswer = true}; });
    main2.result("submit", {{"engine_result", "tefPAST_SEQ"}, {"engine_result_message", "passed"}});
    main2.answer("tx", [](const json& params) {
        return FakeRippled::Reply{200, json{{"result",
                                             {{"hash", params.value("transaction", "")},
                                              {"validated", true},
                                              {"meta", {{"TransactionResult", "tesSUCCESS"}}}}}}
                                           .dump()};
    });
    const std::string hash = service.send(xrpSend(Net::mainnet), testPhrase);
    EXPECT_EQ(hash.size(), 64u);
    // The look-up goes to main1 first and then to main2, whose validated tesSUCCESS settles the
    // send as made.
    EXPECT_EQ(main1.methods(), (std::vector<std::string>{"account_info", "submit", "tx"}));
    EXPECT_EQ(main2.methods(), (std::vector<std::string>{"submit", "tx"}));
    // Without a lost answer the same refusal is the failure once no server knows the transaction.
    main1.result("submit", {{"engine_result", "tefPAST_SEQ"}, {"engine_result_message", "passed"}});
    for (FakeRippled* ledger : {&main1, &main2}) ledger->result("tx", {{"error", "txnNotFound"}, {"status", "error"}});
    expectWalletError([&] { service.send(xrpSend(Net::mainnet), testPhrase); }, Kind::rpc, "Network error: passed");

    // A gateway's 504 from the first server leaves the blob's fate open as a lost answer does:
    // found, it is sent; not found, the second server's refusal does not settle it.
    main1.answer("submit", [](const json&) { return FakeRippled::Reply{504, "<html>Gateway Time-out</html>"}; });
    // The tx handlers still answer txnNotFound, so after main1's 504 the outcome stays unknown.
    EXPECT_THROW(service.send(xrpSend(Net::mainnet), testPhrase), SendOutcomeUnknown);
    for (FakeRippled* ledger : {&main1, &main2})
        ledger->answer("tx", [](const json& params) {
            return FakeRippled::Reply{200, json{{"result",
                                                 {{"hash", params.value("transaction", "")},
                                                  {"validated", true},
                                                  {"meta", {{"TransactionResult", "tesSUCCESS"}}}}}}
                                               .dump()};
        });
    EXPECT_EQ(service.send(xrpSend(Net::mainnet), testPhrase).size(), 64u);

    // A malformed transaction (tem...) applies in no ledger: whatever the first server did with
    // the blob, the second's verdict on it stands, with no look-up.
    main1.answer("submit", [](const json&) { return FakeRippled::Reply{.dropWithoutAnswer = true}; });
    main2.result("submit", {{"engine_result", "temBAD_FEE"}, {"engine_result_message", "Invalid fee."}});
    // Returns the methods a fake received after a given count, so only the last send's requests
    // are compared.
    const auto since = [](const FakeRippled& ledger, std::size_t from) {
        const std::vector<std::string> all = ledger.methods();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    };
    const std::size_t asked1 = main1.methods().size();
    const std::size_t asked2 = main2.methods().size();
    expectWalletError([&] { service.send(xrpSend(Net::mainnet), testPhrase); }, Kind::rpc,
                      "Network error: Invalid fee.");
    // No tx request follows: a tem result is taken as final even after main1's lost answer.
    EXPECT_EQ(since(main1, asked1), (std::vector<std::string>{"account_info", "submit"}));
    EXPECT_EQ(since(main2, asked2), (std::vector<std::string>{"submit"}));
}
