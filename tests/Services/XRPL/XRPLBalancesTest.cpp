/*
 * Checks how XRPLService reads balances and prepares sends against fake ledger servers. It covers
 * which servers it asks and in what order, the exact request bodies, failover between the two
 * mainnet servers, which server's failure is reported, and how the reserve and spendable amounts
 * come from account_info. It also covers how the RLUSD trust line is matched, the bounded fee
 * estimate, and which recipients and amounts are refused before any request. Results are set per
 * method on the fakes before each call, and the fakes' request logs show what the service sent.
 */
#include "XRPLServiceFixture.h"
#include "fakes/RecordingHttpClient.h"

using namespace tarnwell;
using namespace tarnwell::testing::xrpl;
using nlohmann::json;
using Net = tarnwell::xrpl::Network;
using Kind = WalletError::Kind;

namespace {
// Sends a bare POST through the real CurlHttpClient to learn the exact text its transport error
// carries. The test below can then expect that text after "Network error: " without spelling out
// the platform's wording. The fixed text is returned when nothing throws.
std::string transportMessage(const std::string& url)
{
    try {
        HttpRequest request;
        request.method = "POST";
        request.url = url;
        CurlHttpClient().send(request);
    } catch (const HttpTransportError& error) {
        return error.what();
    }
    return "no transport failure";
}
} // namespace

TEST_F(XRPLServiceTest, EachServerGetsTwentySecondsInOrder)
{
    // The recording client keeps every request the service makes, so timeout and headers can be
    // checked, which the fake servers' logs do not show.
    auto http = std::make_shared<tarnwell::testing::RecordingHttpClient>();
    XRPLService recorded(preferences, http, servers());
    // The network preference is set before configure; the assertions then expect the requests to
    // go to main1 and then main2.
    preferences->set(std::string(XRPLService::networkKey), std::string("mainnet"));
    recorded.configure(testPhrase);
    // A non-JSON body from main1 counts as that server's failure, so the service moves on to
    // main2. main2's actNotFound ends the refresh after one request each.
    main1.enqueue({200, "busy"});
    main2.result("account_info", FakeRippled::actNotFound());
    recorded.fetchBalances();
    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, main1.url());
    EXPECT_EQ(requests[1].url, main2.url());
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.timeout, std::chrono::milliseconds(20000));
        EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"}}));
    }
}

TEST_F(XRPLServiceTest, RequestShape)
{
    // Three requests in order: account_info for the own address, the fee request, then
    // account_info for the recipient. estimateSend asks for the fee before it looks at the
    // recipient.
    configureOn(Net::testnet);
    test.result("account_info", FakeRippled::actNotFound());
    // actNotFound for the own account ends fetchBalances after its one request, so the fee result
    // can be set afterwards without being consumed here.
    service.fetchBalances();
    test.result("fee", {{"drops", {{"open_ledger_fee", "12"}}}});
    test.result("account_info", FakeRippled::accountInfo("100", 0));
    service.estimateSend(otherAccount, 1'000'000, "0", false);

    const auto received = test.server().received();
    ASSERT_EQ(received.size(), 3u);
    for (const auto& r : received) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/");
        EXPECT_EQ(r.header("content-type"), "application/json");
    }
    EXPECT_EQ(json::parse(received[0].body),
              (json{{"method", "account_info"},
                    {"params", json::array({{{"account", ownAddress()}, {"ledger_index", "validated"}}})}}));
    // The fee call's body is exactly {"method": "fee", "params": [{}]}.
    EXPECT_EQ(json::parse(received[1].body), json::parse(R"({"method":"fee","params":[{}]})"));
    EXPECT_EQ(json::parse(received[2].body),
              (json{{"method", "account_info"},
                    {"params", json::array({{{"account", otherAccount}, {"ledger_index", "validated"}}})}}));
    // A testnet service never touches the mainnet servers.
    EXPECT_EQ(main1.server().receivedCount() + main2.server().receivedCount(), 0u);
}

// Each case is a first reply that counts as a failure of main1: a dropped connection, a non-JSON
// page, a result that is text, no result at all, a top-level array, and an empty 503. Each must
// lead to exactly one request to main2.
TEST_F(XRPLServiceTest, MainnetFailsOverToTheSecondServer)
{
    configureOn(Net::mainnet);
    main2.result("account_info", FakeRippled::actNotFound());
    struct Case {
        const char* name;
        FakeRippled::Reply firstReply;
    };
    const Case cases[] = {
        {"dropped connection", {200, "", "application/json", std::chrono::milliseconds(0), true}},
        {"not JSON", {200, "<html>busy</html>", "text/html"}},
        {"result is a text", {200, R"({"result":"busy"})"}},
        {"no result", {200, R"({"error":"slowDown"})"}},
        {"array", {200, R"([{"result":{}}])"}},
        {"empty 503", {503, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The logs are cleared so the counts below cover only the current case.
        main1.server().clearLog();
        main2.server().clearLog();
        main1.enqueue(c.firstReply);
        // main2's actNotFound gives the default balances, so reaching main2 is enough for the call
        // to succeed.
        EXPECT_EQ(service.fetchBalances(), XRPLService::XRPLBalances{});
        EXPECT_EQ(main1.server().receivedCount(), 1u);
        EXPECT_EQ(main2.server().receivedCount(), 1u);
    }
    EXPECT_EQ(test.server().receivedCount(), 0u);
}

TEST_F(XRPLServiceTest, AResultObjectEndsTheCallWhateverTheStatus)
{
    configureOn(Net::mainnet);
    // The body decides, not the HTTP status: a result object ends the call even with status 500,
    // and main2 is never asked.
    main1.enqueue({500, json{{"result", FakeRippled::actNotFound()}}.dump()});
    EXPECT_EQ(service.fetchBalances(), XRPLService::XRPLBalances{});
    EXPECT_EQ(main2.server().receivedCount(), 0u);
}

TEST_F(XRPLServiceTest, TheLastServersFailureIsThrown)
{
    configureOn(Net::mainnet);
    main1.enqueue({200, "not json"});
    main2.enqueue({200, R"({"result":"x"})"});
    // The reported error is the one from the last server tried. Here main2's text result gives
    // "Malformed XRPL response."; swapped below, main2's non-JSON body gives the parse message
    // instead, so main1's failure is never the one shown.
    expectWalletError([&] { service.fetchBalances(); }, Kind::rpc, "Network error: Malformed XRPL response.");

    main1.enqueue({200, R"({"result":"x"})"});
    main2.enqueue({200, "not json"});
    expectWalletError([&] { service.fetchBalances(); }, Kind::rpc,
                      "Network error: The data couldn't be read because it isn't in the correct format.");
}

TEST(XRPLServiceTransport, TestnetHasOneServerAndItsTransportFailureIsThrown)
{
    // Port 1 on the loopback address is expected to refuse connections. The next assertion checks
    // that a transport error really occurs before anything else relies on it.
    const std::string closed = "http://127.0.0.1:1/";
    auto preferences = std::make_shared<MemoryPreferences>();
    // The second argument pair lists the mainnet servers and then the testnet servers, all
    // pointing at the closed port here.
    XRPLService service(preferences, defaultHttpClient(), {{closed, closed}, {closed}});
    service.configure(testPhrase);
    const std::string expected = transportMessage(closed);
    ASSERT_NE(expected, "no transport failure");
    // fetchBalances reports the transport failure as Kind::rpc with the client's own text after
    // "Network error: ". estimateSend fails with the same kind.
    expectWalletError([&] { service.fetchBalances(); }, Kind::rpc, "Network error: " + expected);
    expectWalletError([&] { service.estimateSend(otherAccount, 1, "0", false); }, Kind::rpc);
}

TEST_F(XRPLServiceTest, FetchBalancesNeedsAnAddress)
{
    // Without configure there is no address, so the refusal comes before any request.
    expectWalletError([&] { service.fetchBalances(); }, Kind::internalError, "XRPL not configured.");
    EXPECT_EQ(requestCount(), 0u);
}

TEST_F(XRPLServiceTest, UnknownAccountGivesDefaultsWithoutAskingForLines)
{
    configureOn(Net::testnet);
    test.result("account_info", FakeRippled::actNotFound());
    // The account_lines result is set but must stay unused: an unknown account ends the refresh
    // after account_info.
    test.result("account_lines", {{"lines", json::array({FakeRippled::line(testnetIssuer, rlusdHex, "5")})}});
    const auto balances = service.fetchBalances();
    EXPECT_EQ(balances, XRPLService::XRPLBalances{});
    EXPECT_EQ(balances.rlusdValue, "0");
    EXPECT_FALSE(balances.accountExists);
    // The default balances report rlusdValue "0" and accountExists false.
    EXPECT_EQ(test.methods(), std::vector<std::string>{"account_info"});
}

// The cases show the reserve as 1,000,000 + 200,000 × OwnerCount drops; with 3 owners that is
// 1,600,000. Spendable is drops minus reserve, floored at 0, so 1,500,000 against 1,600,000 gives
// 0 and 2,000,000 gives 400,000. Balance counts only as decimal text that fits 64 bits, otherwise
// as 0. An OwnerCount that is text, negative or absent counts as 0.
TEST_F(XRPLServiceTest, ReserveAndSpendable)
{
    configureOn(Net::testnet);
    test.result("account_lines", {{"lines", json::array()}});
    struct Case {
        json balance;
        json ownerCount;
        std::uint64_t drops, reserve, spendable;
    };
    const Case cases[] = {
        {"1500000", 3, 1'500'000, 1'600'000, 0},
        {"2000000", 3, 2'000'000, 1'600'000, 400'000},
        {"2000000", 0, 2'000'000, 1'000'000, 1'000'000},
        {"abc", 0, 0, 1'000'000, 0},
        {12345, 0, 0, 1'000'000, 0},                       // not a text
        {"18446744073709551616", 0, 0, 1'000'000, 0},      // beyond 64 bits
        {"2000000", "3", 2'000'000, 1'000'000, 1'000'000}, // owner count not a number
        {"2000000", -3, 2'000'000, 1'000'000, 1'000'000},
        {"2000000", json(), 2'000'000, 1'000'000, 1'000'000},
    };
    for (const auto& c : cases) {
        json data = {{"Balance", c.balance}, {"Sequence", 1}};
        // A null ownerCount in the case table means the field is left out of account_data
        // altogether.
        if (!c.ownerCount.is_null()) data["OwnerCount"] = c.ownerCount;
        // Each case replaces the previous account_info result; the empty account_lines result set
        // above serves them all.
        test.result("account_info", {{"account_data", data}, {"ledger_index", 5}});
        const auto balances = service.fetchBalances();
        EXPECT_EQ(balances.drops, c.drops) << c.balance;
        EXPECT_EQ(balances.reserveDrops, c.reserve) << c.ownerCount;
        EXPECT_EQ(balances.spendableDrops(), c.spendable);
        EXPECT_TRUE(balances.accountExists);
        EXPECT_FALSE(balances.hasRLUSDTrustline);
        EXPECT_EQ(balances.rlusdValue, "0");
    }
}

TEST_F(XRPLServiceTest, AReserveBeyond64BitsFailsTheRefresh)
{
    configureOn(Net::testnet);
    // 1,000,000 + 200,000 × 92,233,720,368,542 = 18,446,744,073,709,400,000, which still fits
    // below 2^64 − 1 = 18,446,744,073,709,551,615. One more owner adds 200,000 and passes the
    // limit. That refresh fails as malformed instead of wrapping around.
    test.result("account_info", FakeRippled::accountInfo("1", 92'233'720'368'542ull));
    test.result("account_lines", {{"lines", json::array()}});
    EXPECT_EQ(service.fetchBalances().reserveDrops, 1'000'000 + 200'000 * 92'233'720'368'542ull);
    test.result("account_info", FakeRippled::accountInfo("1", 92'233'720'368'543ull));
    expectWalletError([&] { service.fetchBalances(); }, Kind::rpc, "Network error: Malformed XRPL response.");
}

TEST_F(XRPLServiceTest, OwnAccountInfoErrors)
{
    configureOn(Net::testnet);
    // A text error_message becomes the error's words. Without one, the text is the generic
    // "account_info failed.".
    test.result("account_info", {{"error", "noNetwork"}, {"error_message", "Not synced to the network."}});
    expectWalletError([&] { service.fetchBalances(); }, Kind::rpc, "Network error: Not synced to the network.");
    test.result("account_info", {{"error", "noNetwork"}});
    expectWalletError([&] { service.fetchBalances(); }, Kind::rpc, "Network error: account_info failed.");
    // A result whose account_data is no object is treated as an error too. An error_message that
    // is not text falls back to the generic words.
    test.result("account_info", {{"account_data", "x"}, {"error_message", 5}});
    expectWalletError([&] { service.fetchBalances(); }, Kind::rpc, "Network error: account_info failed.");
}

// A line counts only when its account is the current network's issuer and its currency equals
// rlusdHex exactly; the lower-case spelling of the code does not match. When several lines match,
// the last one wins. A matching line whose balance is not text still counts, with value "0". One
// element that is not an object rejects the whole list, even when a matching line follows it.
// OwnerCount 1 keeps the reserve at 1,200,000 in every case.
TEST_F(XRPLServiceTest, TrustLineMatching)
{
    configureOn(Net::testnet);
    test.result("account_info", FakeRippled::accountInfo("5000000", 1));
    struct Case {
        const char* name;
        json lines;
        bool has;
        std::string value;
    };
    const Case cases[] = {
        {"match", json::array({FakeRippled::line(testnetIssuer, rlusdHex, "12.5")}), true, "12.5"},
        {"lower-case code",
         json::array({FakeRippled::line(testnetIssuer, "524c555344000000000000000000000000000000", "1")}), false, "0"},
        {"other issuer", json::array({FakeRippled::line(mainnetIssuer, rlusdHex, "1")}), false, "0"},
        {"other currency", json::array({FakeRippled::line(testnetIssuer, "USD", "1")}), false, "0"},
        {"last match wins",
         json::array({FakeRippled::line(testnetIssuer, rlusdHex, "1"), FakeRippled::line(mainnetIssuer, rlusdHex, "9"),
                      FakeRippled::line(testnetIssuer, rlusdHex, "2")}),
         true, "2"},
        {"balance not a text", json::array({{{"account", testnetIssuer}, {"currency", rlusdHex}, {"balance", 3}}}),
         true, "0"},
        // Only an array of objects is a list of lines.
        {"a line that is no object", json::array({1, FakeRippled::line(testnetIssuer, rlusdHex, "7")}), false, "0"},
        {"lines not an array", json("none"), false, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test.result("account_lines", {{"lines", c.lines}});
        const auto balances = service.fetchBalances();
        EXPECT_EQ(balances.hasRLUSDTrustline, c.has);
        EXPECT_EQ(balances.rlusdValue, c.value);
        EXPECT_TRUE(balances.accountExists);
        EXPECT_EQ(balances.reserveDrops, 1'200'000u);
    }
    // On mainnet the mainnet issuer's line is the one that counts.
    service.switchNetwork(Net::mainnet);
    main1.result("account_info", FakeRippled::accountInfo("5000000", 1));
    main1.result("account_lines", {{"lines", json::array({FakeRippled::line(testnetIssuer, rlusdHex, "1"),
                                                          FakeRippled::line(mainnetIssuer, rlusdHex, "3")})}});
    const auto balances = service.fetchBalances();
    EXPECT_TRUE(balances.hasRLUSDTrustline);
    EXPECT_EQ(balances.rlusdValue, "3");
}

TEST_F(XRPLServiceTest, AccountLinesFailureFailsTheRefresh)
{
    configureOn(Net::testnet);
    test.result("account_info", FakeRippled::accountInfo("5000000", 1));
    // A body of "{}" carries no result at all. The refresh fails as malformed even though
    // account_info succeeded.
    test.answer("account_lines", [](const json&) { return FakeRippled::Reply{200, "{}"}; });
    expectWalletError([&] { service.fetchBalances(); }, Kind::rpc, "Network error: Malformed XRPL response.");
}

TEST_F(XRPLServiceTest, EstimateRefusesABadRecipientBeforeAnyRequest)
{
    // Each of these recipients is refused as Kind::invalidAddress, and no request is made for any
    // of them.
    for (const char* to : {"", "rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v4", " rrrrrrrrrrrrrrrrrrrrBZbvji"})
        expectWalletError([&] { service.estimateSend(to, 1'000'000, "0", false); }, Kind::invalidAddress);
    EXPECT_EQ(requestCount(), 0u);
}

// The fee is open_ledger_fee read as decimal text and clamped to the range 10 to 10,000 drops, so
// 5 gives 10 and 50,000 gives 10,000. A numeric value, a missing field, another shape or an error
// result all give 10 instead of failing the estimate.
TEST_F(XRPLServiceTest, EstimateFeeIsBounded)
{
    // This account_info result answers the recipient lookup that each XRP estimate makes after the
    // fee request.
    test.result("account_info", FakeRippled::accountInfo("1", 0));
    struct Case {
        json feeResult;
        std::uint64_t fee;
    };
    const Case cases[] = {
        {{{"drops", {{"open_ledger_fee", "5"}}}}, 10},
        {{{"drops", {{"open_ledger_fee", "12"}}}}, 12},
        {{{"drops", {{"open_ledger_fee", "10000"}}}}, 10'000},
        {{{"drops", {{"open_ledger_fee", "50000"}}}}, 10'000},
        {{{"drops", {{"open_ledger_fee", "abc"}}}}, 10},
        {{{"drops", {{"open_ledger_fee", 5000}}}}, 10},
        {{{"drops", {{"base_fee", "5000"}}}}, 10},
        {{{"drops", "12"}}, 10},
        {json::object(), 10},
        {{{"error", "noNetwork"}}, 10},
    };
    for (const auto& c : cases) {
        test.result("fee", c.feeResult);
        EXPECT_EQ(service.estimateSend(otherAccount, 1'000'000, "0", false).feeDrops, c.fee) << c.feeResult;
    }
}

TEST_F(XRPLServiceTest, XrpToAnAccountThatDoesNotExistYet)
{
    test.result("fee", {{"drops", {{"open_ledger_fee", "12"}}}});
    test.result("account_info", FakeRippled::actNotFound());
    // An unknown recipient needs at least 1,000,000 drops, so 999,999 is refused before anything
    // else happens.
    expectWalletError([&] { service.estimateSend(otherAccount, 999'999, "0", false); }, Kind::internalError,
                      "This account doesn't exist yet \u2014 the first payment must be at least 1 XRP (base reserve).");
    // Exactly 1,000,000 drops passes and marks the send as one that activates the recipient.
    const auto prepared = service.estimateSend(otherAccount, 1'000'000, "0", false);
    EXPECT_TRUE(prepared.activatesRecipient);
    EXPECT_EQ(prepared.amountDrops, 1'000'000u);

    // An existing account, or any other report, activates nothing.
    test.result("account_info", FakeRippled::accountInfo("25000000", 0));
    EXPECT_FALSE(service.estimateSend(otherAccount, 1, "0", false).activatesRecipient);
    // Only actNotFound means the account is missing; another error such as lgrNotFound leaves
    // activatesRecipient false.
    test.result("account_info", {{"error", "lgrNotFound"}});
    EXPECT_FALSE(service.estimateSend(otherAccount, 1, "0", false).activatesRecipient);
}

TEST_F(XRPLServiceTest, EstimateReturnsWhatWasPassedOnTheCurrentNetwork)
{
    main1.result("fee", {{"drops", {{"open_ledger_fee", "15"}}}});
    main1.result("account_info", FakeRippled::accountInfo("1", 0));
    service.switchNetwork(Net::mainnet);
    // The prepared send keeps the recipient, drops and value as passed, together with the fee
    // main1 reported and the network current at estimate time.
    const auto prepared = service.estimateSend(otherAccount, 2'500'000, "7.25", false);
    EXPECT_EQ(prepared,
              (XRPLService::PreparedXRPLSend{otherAccount, 2'500'000, "7.25", false, 15, false, Net::mainnet}));
    EXPECT_EQ(test.server().receivedCount(), 0u);
}

TEST_F(XRPLServiceTest, RlusdNeedsTheRecipientsTrustLine)
{
    test.result("fee", {{"drops", {{"open_ledger_fee", "12"}}}});
    // The words the service uses when the recipient lacks a usable trust line.
    const std::string noLine =
        "The recipient has no RLUSD trustline \u2014 they must add one before they can receive RLUSD.";
    struct Case {
        const char* name;
        json lines;
        bool ok;
    };
    // An RLUSD send needs the recipient's line for the current network's issuer with the exact
    // code. No lines, another issuer, the lower-case code, an unknown account, a result without
    // lines, or one non-object element all count as no line.
    const Case cases[] = {
        {"has the line", {{"lines", json::array({FakeRippled::line(testnetIssuer, rlusdHex, "0")})}}, true},
        {"no lines", {{"lines", json::array()}}, false},
        {"other issuer", {{"lines", json::array({FakeRippled::line(mainnetIssuer, rlusdHex, "0")})}}, false},
        {"lower-case code",
         {{"lines", json::array({FakeRippled::line(testnetIssuer, "524c555344000000000000000000000000000000", "0")})}},
         false},
        {"unknown account", FakeRippled::actNotFound(), false},
        {"lines missing", json::object(), false},
        {"a line that is no object",
         {{"lines", json::array({FakeRippled::line(testnetIssuer, rlusdHex, "0"), "x"})}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test.result("account_lines", c.lines);
        // The log is cleared after the result is set, so calls() below holds only this case's fee
        // and account_lines requests.
        test.server().clearLog();
        if (c.ok) {
            const auto prepared = service.estimateSend(otherAccount, 0, "12.5", true);
            EXPECT_TRUE(prepared.isRLUSD);
            EXPECT_EQ(prepared.amountValue, "12.5");
            EXPECT_FALSE(prepared.activatesRecipient);
            EXPECT_EQ(prepared.feeDrops, 12u);
        } else {
            expectWalletError([&] { service.estimateSend(otherAccount, 0, "12.5", true); }, Kind::internalError,
                              noLine);
        }
        // An RLUSD estimate makes exactly two requests, the fee and then account_lines for the
        // recipient; it makes no account_info request.
        ASSERT_EQ(test.calls().size(), 2u);
        EXPECT_EQ(test.calls()[1],
                  (json{{"method", "account_lines"},
                        {"params", json::array({{{"account", otherAccount}, {"ledger_index", "validated"}}})}}));
    }
}

TEST_F(XRPLServiceTest, RlusdToTheIssuerNeedsOnlyTheFee)
{
    test.result("fee", {{"drops", {{"open_ledger_fee", "12"}}}});
    // Sending RLUSD to the current network's own issuer needs no trust line, so only the fee is
    // asked.
    const auto prepared = service.estimateSend(testnetIssuer, 0, "1", true);
    EXPECT_EQ(prepared.recipient, testnetIssuer);
    EXPECT_EQ(test.methods(), std::vector<std::string>{"fee"});
    // The other network's issuer is an ordinary account here.
    test.result("account_lines", {{"lines", json::array()}});
    // The mainnet issuer is an ordinary account on testnet. An empty list of lines means no trust
    // line, and the estimate throws.
    EXPECT_THROW(service.estimateSend(mainnetIssuer, 0, "1", true), WalletError);
}

TEST_F(XRPLServiceTest, AmountsTheLedgerCannotTakeAreRefusedBeforeAnyRequest)
{
    // A 17-digit amount is refused because at most 16 significant digits are kept. A value of "0"
    // is refused because the amount must be above 0.
    expectWalletError([&] { service.estimateSend(otherAccount, 0, "12345678901234567", true); }, Kind::internalError,
                      "The XRP Ledger keeps at most 16 significant digits of an RLUSD amount. Enter fewer digits.");
    expectWalletError([&] { service.estimateSend(otherAccount, 0, "0", true); }, Kind::internalError,
                      "Enter an RLUSD amount above 0 with at most 15 decimal places.");
    // 100,000,000,000 XRP is 100,000,000,000,000,000 drops, so one drop more is refused.
    expectWalletError([&] { service.estimateSend(otherAccount, 100'000'000'000'000'001ull, "0", false); },
                      Kind::internalError, "The amount is more than the XRP Ledger allows (100,000,000,000 XRP).");
    EXPECT_EQ(requestCount(), 0u);
}
