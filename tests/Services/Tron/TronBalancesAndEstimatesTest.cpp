/*
 * Drives TronService against a scripted fake HTTP server and a fake clock to pin down how balances
 * and send estimates are fetched and read. Balances come from one GET to the account path and are
 * never retried. Estimates go through a POST path that tries up to three times, pausing 1200 ms
 * and then 2400 ms on the clock between attempts. Tests that need a configured service call
 * configured() first, enqueue replies in the order the service will ask for them, and then check
 * both the result and the requests the server recorded. Fees are in sun: a TRX estimate depends on
 * whether the recipient's account exists, and a USDT estimate on the energy a simulated transfer
 * reports.
 */
#include "TronServiceFixture.h"

namespace tarnwell::testing {
namespace {

using Network = tron::Network;
using Kind = WalletError::Kind;
using namespace std::chrono_literals;

// Account query path on Nile for the fixture's test address, which every balance test expects the
// service to GET.
const std::string accountPath = std::string("/nile/v1/accounts/") + testAddress;
// USDT contract on Nile. While on Nile, balances are read from this contract's entry, and entries
// for other contracts are ignored.
constexpr const char* nileUsdt = "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf";
// Mainnet USDT contract. Listed in a Nile reply it counts for nothing; after
// switchNetwork(mainnet) it is the contract whose entry is read.
constexpr const char* mainUsdt = "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t";

// ---- balances (one GET, no retries)

TEST_F(TronServiceTest, BalancesNeedAnAddress)
{
    // Without configure there is no address, so the call must fail before any request; the zero
    // count below checks that.
    expectWalletError([&] { service.fetchBalances(); }, Kind::internalError, "Tron not configured.");
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(TronServiceTest, BalancesGetTheAccount)
{
    configured();
    // The reply nests as data, then a list of accounts, then trc20, then a list of single-entry
    // objects mapping contract to amount. The TRX balance is a JSON number, but the TRC-20 amount
    // is decimal text.
    server.enqueue("GET", accountPath,
                   jsonReply({{"data", {{{"balance", 12'345'678}, {"trc20", {{{nileUsdt, "2500000"}}}}}}}}));
    // Both figures come back in base units: 12,345,678 sun of TRX, and 2,500,000 USDT units parsed
    // from the string "2500000".
    const auto balances = service.fetchBalances();
    EXPECT_EQ(balances, (TronService::TronBalances{12'345'678, 2'500'000}));
    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, accountPath);
    // A GET carries no body at all.
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(TronServiceTest, BalancesReadTheAccountReply)
{
    configured();
    // Each case pairs an account reply with the balances the service must read from it; the name
    // tags any failure.
    struct Case {
        const char* name;
        nlohmann::json reply;
        TronService::TronBalances expected;
    };
    const nlohmann::json otherToken = {{"TSomeOtherContract", "99"}};
    // Bad or missing fields give zero rather than an error: a text or negative balance is 0. A
    // trc20 amount that is not text, not a number, negative or 2^64 (one past the largest 64-bit
    // value) is dropped. A later entry for the same contract replaces an earlier one, but an
    // unreadable later one leaves the earlier value. A leading plus sign is accepted, and only the
    // first account in data is read.
    const Case cases[] = {
        {"empty data", {{"data", nlohmann::json::array()}}, {0, 0}},
        {"no balance, no trc20", {{"data", {nlohmann::json::object()}}}, {0, 0}},
        {"balance not a number", {{"data", {{{"balance", "5"}}}}}, {0, 0}},
        {"negative balance", {{"data", {{{"balance", -5}}}}}, {0, 0}},
        {"largest balance", {{"data", {{{"balance", 18446744073709551615u}}}}}, {18446744073709551615u, 0}},
        {"later entry wins", {{"data", {{{"trc20", {{{nileUsdt, "1"}}, {{nileUsdt, "7"}}}}}}}}, {0, 7}},
        {"unreadable entry skipped", {{"data", {{{"trc20", {{{nileUsdt, "7"}}, {{nileUsdt, "x"}}}}}}}}, {0, 7}},
        {"plus sign", {{"data", {{{"trc20", {{{nileUsdt, "+42"}}}}}}}}, {0, 42}},
        {"other contract", {{"data", {{{"trc20", {otherToken}}}}}}, {0, 0}},
        {"mainnet contract on nile", {{"data", {{{"trc20", {{{mainUsdt, "5"}}}}}}}}, {0, 0}},
        {"too large", {{"data", {{{"trc20", {{{nileUsdt, "18446744073709551616"}}}}}}}}, {0, 0}},
        {"negative", {{"data", {{{"trc20", {{{nileUsdt, "-1"}}}}}}}}, {0, 0}},
        {"value not text", {{"data", {{{"balance", 3}, {"trc20", {{{nileUsdt, 5}}}}}}}}, {3, 0}},
        {"trc20 not a list", {{"data", {{{"trc20", {{nileUsdt, "5"}}}}}}}, {0, 0}},
        {"only the first account", {{"data", {{{"balance", 1}}, {{"balance", 2}}}}}, {1, 0}},
    };
    // One service handles every case, with one enqueued reply per call, because a balance fetch
    // issues exactly one GET.
    for (const auto& c : cases) {
        server.enqueue("GET", accountPath, jsonReply(c.reply));
        EXPECT_EQ(service.fetchBalances(), c.expected) << c.name;
    }
}

TEST_F(TronServiceTest, BalancesUseTheSelectedNetworksPathAndContract)
{
    configured();
    // After the switch the path prefix becomes /main and only the mainnet contract counts. The
    // Nile entry in the same list is ignored, so the result is 9, not 1 or 10.
    service.switchNetwork(Network::mainnet);
    server.enqueue("GET", std::string("/main/v1/accounts/") + testAddress,
                   jsonReply({{"data", {{{"trc20", {{{nileUsdt, "1"}}, {{mainUsdt, "9"}}}}}}}}));
    EXPECT_EQ(service.fetchBalances(), (TronService::TronBalances{0, 9}));
}

TEST_F(TronServiceTest, BalancesRefuseAReplyWithoutAccountData)
{
    configured();
    // Every one of these shapes is refused with the same rpc text: no data, data that is not a
    // list, a list of numbers, and a list whose second entry is not an object. The last one is
    // refused even though only the first account is ever read.
    const nlohmann::json replies[] = {
        nlohmann::json::object(), {{"data", "none"}}, {{"data", {1, 2}}}, {{"data", {nlohmann::json::object(), "x"}}},
        {{"Error", "boom"}},
    };
    for (const auto& reply : replies) {
        // The 500 status is set on each reply; it is the shape, not the status, that these cases
        // vary.
        server.enqueue("GET", accountPath, jsonReply(reply, 500));
        expectWalletError([&] { service.fetchBalances(); }, Kind::rpc, "TronGrid account query failed.");
    }
}

TEST_F(TronServiceTest, BalancesPassGetFailuresThroughOnce)
{
    configured();
    // A top-level array is valid JSON but not an object, so it is reported as malformed.
    server.enqueue("GET", accountPath, jsonReply({1, 2, 3}));
    expectWalletError([&] { service.fetchBalances(); }, Kind::rpc, "Malformed TronGrid response.");

    // A body that is not JSON surfaces as DecodingError carrying the fixture's notJson text, not
    // as a WalletError, and it is not retried.
    server.enqueue("GET", accountPath, textReply("<html>busy</html>", 503));
    try {
        service.fetchBalances();
        ADD_FAILURE() << "no error";
    } catch (const TronService::DecodingError& error) {
        EXPECT_STREQ(error.what(), notJson);
    }
    // An empty body also fails to decode, whatever the status.
    server.enqueue("GET", accountPath, textReply("", 403));
    EXPECT_THROW(service.fetchBalances(), TronService::DecodingError);
    // Three calls made exactly three requests and recorded no pauses: the GET path has no retry
    // loop.
    EXPECT_EQ(server.receivedCount(), 3u);
    EXPECT_TRUE(clock->sleeps().empty());

    // Nothing is expected to listen on loopback port 1, so the real curl client fails at the
    // transport level. On the GET path that failure passes through unwrapped as
    // HttpTransportError.
    TronService unreachable(std::make_shared<CurlHttpClient>(), preferences, clock,
                            TronService::Endpoints{"http://127.0.0.1:1", "http://127.0.0.1:1"});
    unreachable.configure(testPhrase);
    EXPECT_THROW(unreachable.fetchBalances(), HttpTransportError);
}

// ---- the POST with its retries, seen through the TRX estimate

constexpr const char* getAccount = "/nile/wallet/getaccount";

TEST_F(TronServiceTest, EstimateNeedsAnAddressAndAValidRecipient)
{
    // Both checks run before any request: the missing address is reported first, then the
    // recipient is validated for both TRX and USDT sends.
    expectWalletError([&] { service.estimateSend(otherAddress, 1, false); }, Kind::internalError,
                      "Tron not configured.");
    configured();
    // An empty string and two near-variants of an address, one of them with a leading space, are
    // all refused as invalid recipients.
    for (const char* bad : {"", "TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HX", " TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC"}) {
        expectWalletError([&] { service.estimateSend(bad, 1, false); }, Kind::invalidAddress);
        expectWalletError([&] { service.estimateSend(bad, 1, true); }, Kind::invalidAddress);
    }
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(TronServiceTest, TrxEstimateAsksForTheRecipientAccount)
{
    configured();
    // An empty object from getaccount gives the fresh-account fee of 1,100,000 sun, while a reply
    // naming an address gives 300,000.
    server.enqueue("POST", getAccount, jsonReply(nlohmann::json::object()));
    server.enqueue("POST", getAccount, jsonReply({{"address", "41..."}, {"balance", 1}}));
    const auto fresh = service.estimateSend(otherAddress, 2'000'000, false);
    EXPECT_EQ(fresh, (TronService::PreparedTronSend{otherAddress, 2'000'000, false, 1'100'000, Network::nile}));
    const auto existing = service.estimateSend(otherAddress, 2'000'000, false);
    EXPECT_EQ(existing.estimatedFeeSun, 300'000u);

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, getAccount);
        EXPECT_EQ(request.header("content-type"), "application/json");
        // The body is compact JSON with address first and visible set to true, matched byte for
        // byte.
        EXPECT_EQ(request.body, std::string(R"({"address":")") + otherAddress + R"(","visible":true})");
    }
    // A first attempt that succeeds never pauses.
    EXPECT_TRUE(clock->sleeps().empty());
}

TEST_F(TronServiceTest, PostTriesThreeTimesWithGrowingPauses)
{
    configured();
    struct Case {
        const char* name;
        Reply reply;
        std::string message;
    };
    // Each reply is queued three times. A 403 counts as a rate limit even with a JSON object body,
    // and non-JSON text, an empty body, an array and a bare number are all retried too. The
    // message of the final attempt becomes the error text.
    const Case cases[] = {
        {"rate limit", jsonReply({{"address", "x"}}, 403), "TronGrid rate limit — retrying."},
        {"not json", textReply("Bad Gateway", 502), notJson},
        {"empty body", textReply(""), notJson},
        {"not an object", jsonReply({"address"}), "Malformed TronGrid response."},
        {"a bare number", jsonReply(5), "Malformed TronGrid response."},
    };
    for (const auto& c : cases) {
        server.clearLog();
        // Sleeps accumulate on the shared clock across cases, so only the pauses this case added
        // are checked.
        const std::size_t sleepsBefore = clock->sleeps().size();
        for (int i = 0; i < 3; ++i) server.enqueue("POST", getAccount, c.reply);
        expectWalletError([&] { service.estimateSend(otherAddress, 1, false); }, Kind::rpc, c.message);
        EXPECT_EQ(server.receivedCount(), 3u) << c.name;
        const auto sleeps = sleepsMs();
        // Three attempts make two pauses, 1200 ms and then twice that; no pause follows the last
        // failure.
        ASSERT_EQ(sleeps.size(), sleepsBefore + 2) << c.name;
        EXPECT_EQ(sleeps[sleepsBefore], 1200ms) << c.name;
        EXPECT_EQ(sleeps[sleepsBefore + 1], 2400ms) << c.name;
    }
}

TEST_F(TronServiceTest, PostReportsTheLastAttemptsFailure)
{
    configured();
    // The attempts fail as malformed, then not JSON, then rate limited, and only the last one's
    // message is reported.
    server.enqueue("POST", getAccount, jsonReply({1}));
    server.enqueue("POST", getAccount, textReply("<html>", 502));
    server.enqueue("POST", getAccount, jsonReply(nlohmann::json::object(), 403));
    expectWalletError([&] { service.estimateSend(otherAddress, 1, false); }, Kind::rpc,
                      "TronGrid rate limit — retrying.");
    // Two rate limits followed by a JSON string: the last failure is now malformed, and so is the
    // message.
    server.enqueue("POST", getAccount, jsonReply(nlohmann::json::object(), 403));
    server.enqueue("POST", getAccount, jsonReply(nlohmann::json::object(), 403));
    server.enqueue("POST", getAccount, jsonReply("x"));
    expectWalletError([&] { service.estimateSend(otherAddress, 1, false); }, Kind::rpc, "Malformed TronGrid response.");
    // Six requests over two calls: each call used all three of its attempts.
    EXPECT_EQ(server.receivedCount(), 6u);
}

TEST_F(TronServiceTest, PostSucceedsOnALaterAttempt)
{
    configured();
    // A 403 is retried even though its body is a JSON object. The second reply ends the call after
    // one 1200 ms pause.
    server.enqueue("POST", getAccount, jsonReply({{"Error", "slow down"}}, 403));
    server.enqueue("POST", getAccount, jsonReply({{"address", "x"}}));
    EXPECT_EQ(service.estimateSend(otherAddress, 1, false).estimatedFeeSun, 300'000u);
    EXPECT_EQ(sleepsMs(), (std::vector<std::chrono::milliseconds>{1200ms}));

    // Two failures and then an empty object add pauses of 1200 and 2400 ms after the earlier one,
    // and the missing account gives the 1,100,000 fee.
    server.enqueue("POST", getAccount, textReply("oops"));
    server.enqueue("POST", getAccount, jsonReply({1}));
    server.enqueue("POST", getAccount, jsonReply(nlohmann::json::object()));
    EXPECT_EQ(service.estimateSend(otherAddress, 1, false).estimatedFeeSun, 1'100'000u);
    EXPECT_EQ(sleepsMs(), (std::vector<std::chrono::milliseconds>{1200ms, 1200ms, 2400ms}));

    // Any JSON object ends the call, whatever the status.
    server.enqueue("POST", getAccount, jsonReply({{"address", "x"}}, 500));
    EXPECT_EQ(service.estimateSend(otherAddress, 1, false).estimatedFeeSun, 300'000u);
    // No new pause and one more request: 3 + 2 + 1 = 6 in all.
    EXPECT_EQ(sleepsMs().size(), 3u);
    EXPECT_EQ(server.receivedCount(), 6u);
}

TEST_F(TronServiceTest, PostWrapsTransferFailuresAfterThreeAttempts)
{
    // When every attempt fails to connect, the POST path retries like any other failure and then
    // wraps the error as an rpc WalletError. The GET path, by contrast, lets the transport error
    // through.
    TronService unreachable(std::make_shared<CurlHttpClient>(), preferences, clock,
                            TronService::Endpoints{"http://127.0.0.1:1", "http://127.0.0.1:1"});
    unreachable.configure(testPhrase);
    expectWalletError([&] { unreachable.estimateSend(otherAddress, 1, false); }, Kind::rpc,
                      "Could not connect to the server.");
    // This service shares the fixture's clock, so these two pauses are the unreachable service's
    // own.
    EXPECT_EQ(sleepsMs(), (std::vector<std::chrono::milliseconds>{1200ms, 2400ms}));
}

TEST_F(TronServiceTest, CancelledPauseIsNotWaitedOut)
{
    configured();
    std::stop_source stop;
    // The handler stops the token during the first attempt and answers 403, which would otherwise
    // lead to a 1200 ms pause. The service must notice the stop and throw HttpCancelled instead of
    // sleeping.
    server.on("POST", getAccount, [&](const FakeHttpServer::Request&) {
        stop.request_stop();
        return jsonReply(nlohmann::json::object(), 403);
    });
    EXPECT_THROW(service.estimateSend(otherAddress, 1, false, stop.get_token()), HttpCancelled);
    EXPECT_TRUE(clock->sleeps().empty());
    // Only the first attempt went out.
    EXPECT_EQ(server.receivedCount(), 1u);
}

TEST_F(TronServiceTest, EstimateKeepsTheNetworkItStartedOn)
{
    configured();
    // Switching networks inside the request handler makes the switch race the estimate. The result
    // must keep the network the call began on, while the service itself has moved to mainnet.
    server.on("POST", getAccount, [&](const FakeHttpServer::Request&) {
        service.switchNetwork(Network::mainnet);
        return jsonReply({{"address", "x"}});
    });
    EXPECT_EQ(service.estimateSend(otherAddress, 1, false).network, Network::nile);
    EXPECT_EQ(service.currentNetwork(), Network::mainnet);
}

// ---- the USDT estimate

constexpr const char* trigger = "/nile/wallet/triggerconstantcontract";

TEST_F(TronServiceTest, UsdtEstimateSimulatesTheTransfer)
{
    configured();
    // The energy is priced at 420 sun a unit plus a 350,000 base: 64,285 × 420 = 26,999,700, and
    // adding 350,000 gives the 27,349,700 expected.
    server.enqueue("POST", trigger, jsonReply({{"energy_used", 64285}, {"result", {{"result", true}}}}));
    const auto prepared = service.estimateSend(otherAddress, 1, true);
    EXPECT_EQ(prepared, (TronService::PreparedTronSend{otherAddress, 1, true, 27'349'700, Network::nile}));

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    const auto body = nlohmann::json::parse(requests[0].body);
    // The parameter is two 64-digit words: the recipient's 20-byte id left-padded with 24 zeros,
    // then the amount 1 right-aligned in the second word.
    const std::string parameter = body.at("parameter");
    EXPECT_EQ(parameter.size(), 128u);
    EXPECT_EQ(parameter,
              std::string(24, '0') + "7e5f4552091a69125d5dfcb7b8c2659029395bdf" + std::string(63, '0') + "1");
    // Compact, in the order the fields are listed.
    EXPECT_EQ(requests[0].body, std::string(R"({"owner_address":")") + testAddress + R"(","contract_address":")"
                                    + nileUsdt + R"x(","function_selector":"transfer(address,uint256)","parameter":")x"
                                    + parameter + R"(","visible":true})");
}

TEST_F(TronServiceTest, UsdtEstimateReadsTheEnergy)
{
    configured();
    struct Case {
        nlohmann::json reply;
        std::uint64_t fee;
    };
    // A missing, text or negative energy_used, or a failed simulation without it, is priced as
    // 130,000 energy: 130,000 × 420 + 350,000 = 54,950,000. Zero energy costs only the 350,000
    // base.
    const Case cases[] = {
        {nlohmann::json::object(), 54'950'000}, {{{"energy_used", "64285"}}, 54'950'000},
        {{{"energy_used", -1}}, 54'950'000},    {{{"result", {{"code", "CONTRACT_VALIDATE_ERROR"}}}}, 54'950'000},
        {{{"energy_used", 0}}, 350'000},        {{{"energy_used", 64285}}, 27'349'700},
    };
    for (const auto& c : cases) {
        server.enqueue("POST", trigger, jsonReply(c.reply));
        EXPECT_EQ(service.estimateSend(otherAddress, 5, true).estimatedFeeSun, c.fee) << c.reply.dump();
    }
}

TEST_F(TronServiceTest, UsdtEstimateRefusesAnEnergyTooLargeToPrice)
{
    configured();
    // Subtracting the base before dividing by 420 gives the largest energy whose price still fits
    // in 64 bits. One unit more would overflow, so the service must refuse it rather than wrap
    // around.
    const std::uint64_t largest = (std::numeric_limits<std::uint64_t>::max() - 350'000) / 420;
    server.enqueue("POST", trigger, jsonReply({{"energy_used", largest}}));
    EXPECT_EQ(service.estimateSend(otherAddress, 5, true).estimatedFeeSun, largest * 420 + 350'000);
    server.enqueue("POST", trigger, jsonReply({{"energy_used", largest + 1}}));
    expectWalletError([&] { service.estimateSend(otherAddress, 5, true); }, Kind::rpc);
    // Figures beyond 64 bits are still energy the node reported, not a missing one.
    for (const char* body : {R"({"energy_used":18446744073709551616})", R"({"energy_used":1e26})"}) {
        // Raw text lets the body carry 2^64 and 1e26 exactly as a node might write them. Both must
        // be refused with the too-large text rather than priced as a missing energy.
        server.enqueue("POST", trigger, Reply{200, body});
        expectWalletError([&] { service.estimateSend(otherAddress, 5, true); }, Kind::rpc,
                          "TronGrid reported an energy cost too large to price.");
    }
}

TEST_F(TronServiceTest, UsdtEstimateOnMainnetUsesTheMainnetContract)
{
    configured();
    service.switchNetwork(Network::mainnet);
    // On mainnet both the path prefix and the contract change. One energy unit prices at 350,000 +
    // 420 = 350,420.
    server.enqueue("POST", "/main/wallet/triggerconstantcontract", jsonReply({{"energy_used", 1}}));
    const auto prepared = service.estimateSend(otherAddress, 18446744073709551615u, true);
    EXPECT_EQ(prepared.network, Network::mainnet);
    EXPECT_EQ(prepared.estimatedFeeSun, 350'420u);
    const auto body = nlohmann::json::parse(server.received().at(0).body);
    EXPECT_EQ(body.at("contract_address"), mainUsdt);
    // The largest 64-bit amount fills the last 16 digits of its 32-byte word with f's, so the full
    // unsigned range reaches the call data unchanged.
    EXPECT_EQ(body.at("parameter").get<std::string>().substr(64), std::string(48, '0') + std::string(16, 'f'));
}

} // namespace
} // namespace tarnwell::testing
