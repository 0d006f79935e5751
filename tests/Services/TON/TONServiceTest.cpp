/*
 * Exercises TONService against the fixture's fake toncenter server: network choice from the stored
 * preference, address derivation, balance and jetton parsing, error mapping, fee estimates, amount
 * formatting and parsing, request spacing on a fake clock, and cancellation. Most tests queue
 * replies with server.enqueue or install a handler with server.on, call one service method, then
 * check both its result and the server's request log. HeldPreferences and a stepped clock make two
 * concurrent orderings repeatable: a network switch landing while configure is mid-read, and three
 * callers contending for the spacing between requests.
 */
#include "Models/WalletError.h"
#include "Services/TON/TONServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace tarnwell;
using namespace std::chrono_literals;
using tarnwell::testing::FakeClock;
using tarnwell::testing::FakeHttpServer;
using tarnwell::testing::testPhrase;
using tarnwell::testing::walletErrorOf;
using Network = ton::Network;

namespace {

class TONServiceTest : public tarnwell::testing::TONServiceFixture { };

// Preferences whose first read of the network holds until released, to interleave a
// switch with a configure that has read the old choice.
class HeldPreferences : public MemoryPreferences {
public:
    // The stored value is fetched before blocking, so the caller gets the value as it was when the
    // hold began, even if another thread writes a new one meanwhile. Only the first call on this
    // object blocks; every later read passes straight through.
    std::optional<PreferenceValue> value(const std::string& key) const override
    {
        auto result = MemoryPreferences::value(key);
        std::unique_lock lock(mutex_);
        if (!heldOnce_) {
            heldOnce_ = true;
            holding_ = true;
            // Wakes a test thread parked in waitUntilHolding.
            changed_.notify_all();
            // Waiting releases the mutex so release() can take it; the predicate also absorbs
            // spurious wakeups.
            changed_.wait(lock, [&] { return !holding_; });
        }
        return result;
    }
    void waitUntilHolding()
    {
        std::unique_lock lock(mutex_);
        // Returns at once if the hold has already begun, so the test may call this late without
        // missing it.
        changed_.wait(lock, [&] { return holding_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }

private:
    // Mutable because value() is const yet must record and wait on the hold.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool heldOnce_ = false;
    mutable bool holding_ = false;
};

} // namespace

TEST(TONNetworkTest, CasesNamesBasesAndLinks)
{
    // Order matters: mainnet comes first in allCases.
    ASSERT_EQ(Network::allCases().size(), 2u);
    EXPECT_EQ(Network::allCases()[0], Network::mainnet);
    EXPECT_EQ(Network::allCases()[1], Network::testnet);
    const Network main = Network::mainnet;
    const Network test = Network::testnet;
    EXPECT_EQ(main.rawValue(), "mainnet");
    EXPECT_EQ(test.rawValue(), "testnet");
    EXPECT_EQ(main.displayName(), "TON");
    EXPECT_EQ(test.displayName(), "TON Testnet");
    EXPECT_FALSE(main.isTestnet());
    EXPECT_TRUE(test.isTestnet());
    EXPECT_EQ(main.v2Base(), "https://toncenter.com/api/v2");
    EXPECT_EQ(main.v3Base(), "https://toncenter.com/api/v3");
    EXPECT_EQ(test.v2Base(), "https://testnet.toncenter.com/api/v2");
    EXPECT_EQ(test.v3Base(), "https://testnet.toncenter.com/api/v3");
    EXPECT_EQ(main.usdtMaster(), "EQCxE6mUtQJKFnGfaROTKOt1lZbDiiX1kCixRv7Nw2Id_sDs");
    // Testnet has no USDT master, which is why USDT is refused on testnet in the estimate test
    // below.
    EXPECT_EQ(test.usdtMaster(), std::nullopt);
    EXPECT_EQ(main.explorerTxURL("abc"), "https://tonviewer.com/transaction/abc");
    EXPECT_EQ(test.explorerTxURL("abc"), "https://testnet.tonviewer.com/transaction/abc");
    EXPECT_EQ(main.explorerAddressURL("UQAzWZa6nM5mJev91wGc7VCSfBoIsYRqKJpV78N8Add9-RKY"),
              "https://tonviewer.com/UQAzWZa6nM5mJev91wGc7VCSfBoIsYRqKJpV78N8Add9-RKY");
    EXPECT_EQ(test.explorerAddressURL("x"), "https://testnet.tonviewer.com/x");
    // Each of these is refused by both link builders: empty text, a space, a newline, '#' and '?'
    // (which would change the link's meaning), and bytes above the ASCII range.
    for (const char* bad : {"", "a b", "a\nb", "a#b", "a?b", "\xC3\xA9"}) {
        EXPECT_EQ(main.explorerTxURL(bad), std::nullopt) << bad;
        EXPECT_EQ(main.explorerAddressURL(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(nlohmann::json(main).dump(), "\"mainnet\"");
    EXPECT_EQ(nlohmann::json("testnet").get<Network>(), Network::testnet);
    // JSON decoding is case-sensitive and throws instead of falling back to a default.
    EXPECT_THROW(nlohmann::json("Mainnet").get<Network>(), std::invalid_argument);
    EXPECT_NE(std::hash<Network>{}(main), std::hash<Network>{}(test));
}

TEST_F(TONServiceTest, OnlyTheExactTextMainnetSelectsMainnet)
{
    struct Case {
        std::optional<PreferenceValue> stored;
        Network expected;
    };
    const Case cases[] = {
        {std::nullopt, Network::testnet},
        {PreferenceValue(std::string("testnet")), Network::testnet},
        {PreferenceValue(std::string("Mainnet")), Network::testnet},
        {PreferenceValue(std::string("MAINNET")), Network::testnet},
        {PreferenceValue(std::string("mainnet ")), Network::testnet},
        {PreferenceValue(true), Network::testnet},
        {PreferenceValue(std::string("mainnet")), Network::mainnet},
    };
    // Removing the key first makes every case start from an absent value rather than the previous
    // case's.
    for (const auto& c : cases) {
        preferences->remove(TONService::networkKey);
        if (c.stored) {
            preferences->set(TONService::networkKey, *c.stored);
        }
        service.configure(SecureString(testPhrase));
        // Anything other than the exact text "mainnet" falls to testnet, including other
        // capitalizations, a trailing space and a non-string value.
        EXPECT_EQ(service.currentNetwork(), c.expected);
    }
    // Choosing a network and deriving the address happen without any request.
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(TONServiceTest, ConfigureGivesTheNonBounceableMainnetFormOnBothNetworks)
{
    EXPECT_FALSE(service.isConfigured());
    EXPECT_EQ(service.publicAddress(), std::nullopt);
    // Before any configure the service reports testnet and has no address.
    EXPECT_EQ(service.currentNetwork(), Network::testnet);
    configure();
    EXPECT_TRUE(service.isConfigured());
    EXPECT_EQ(service.publicAddress(), ownAddress);
    // Switching writes the choice to preferences; the address stays the same non-bounceable form
    // on both networks.
    service.switchNetwork(Network::mainnet);
    EXPECT_EQ(preferences->text(TONService::networkKey), "mainnet");
    EXPECT_EQ(service.publicAddress(), ownAddress);
    service.switchNetwork(Network::testnet);
    EXPECT_EQ(preferences->text(TONService::networkKey), "testnet");
    EXPECT_EQ(service.currentNetwork(), Network::testnet);
}

TEST_F(TONServiceTest, ASwitchDuringConfigureLeavesTheChoiceAndTheNetworkAgreeing)
{
    const auto held = std::make_shared<HeldPreferences>();
    held->set(TONService::networkKey, std::string("testnet"));
    TONService racing{std::make_shared<CurlHttpClient>(), held, clock,
                      TONService::Endpoints{server.baseUrl() + "/mainnet", server.baseUrl() + "/testnet"}};
    // This thread blocks inside its first preference read, having already read "testnet".
    std::thread configuring([&] { racing.configure(SecureString(testPhrase)); });
    held->waitUntilHolding(); // configure has read "testnet"
    auto switching = std::async(std::launch::async, [&] { racing.switchNetwork(Network::mainnet); });
    // Give the switch its chance to overtake the configure.
    switching.wait_for(300ms);
    held->release();
    configuring.join();
    switching.get();
    // Whichever order won, the stale "testnet" that configure read must not overwrite the switch,
    // and the stored choice and the current network must agree.
    EXPECT_EQ(held->text(TONService::networkKey), "mainnet");
    EXPECT_EQ(racing.currentNetwork(), Network::mainnet);
}

TEST_F(TONServiceTest, InvalidPhraseKeepsTheAddressButHasReadTheNetwork)
{
    configure();
    // Stored after a good configure, so the next configure sees mainnet.
    preferences->set(TONService::networkKey, std::string("mainnet"));
    const WalletError error = walletErrorOf([&] { service.configure(SecureString("abandon abandon abandon")); });
    EXPECT_EQ(error.kind(), WalletError::Kind::invalidMnemonic);
    // The network is read before the phrase is rejected, so the failed call still moves to
    // mainnet.
    EXPECT_EQ(service.currentNetwork(), Network::mainnet);
    // The address from the earlier good phrase survives the failure.
    EXPECT_EQ(service.publicAddress(), ownAddress);
}

TEST_F(TONServiceTest, BalancesOnTestnetTakeOneRequest)
{
    configure();
    server.enqueue("GET", statePath("testnet"), json(walletInfo("1500000000", "active", 4)));
    const auto balances = service.fetchBalances();
    // Fields are TON nanotons, USDT jetton balance and deployed; testnet makes no jetton query, so
    // USDT is 0.
    EXPECT_EQ(balances, (TONService::TONBalances{1'500'000'000, 0, true}));
    const auto log = server.received();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    // The only parameter is the address, sent in its friendly form rather than the raw one.
    EXPECT_EQ(log[0].params.at("address"), ownAddress);
    EXPECT_EQ(log[0].params.size(), 1u);
}

TEST_F(TONServiceTest, BalanceReadsAsTextOrNumberAndStateGivesDeployment)
{
    configure();
    struct Case {
        nlohmann::json balance;
        const char* state;
        std::uint64_t nanotons;
        bool deployed;
    };
    // Balances are accepted as decimal text, with an optional '+', or as a JSON number equal to a
    // whole non-negative value up to UINT64_MAX, so 1.5e9 reads as 1'500'000'000. One past
    // UINT64_MAX, negatives, exponent text, empty text, fractions and null all read as 0 rather
    // than failing. Both "uninitialized" and "frozen" give deployed false.
    const Case cases[] = {
        {"1500000000", "active", 1'500'000'000, true},
        {1500000000, "active", 1'500'000'000, true},
        {1.5e9, "uninitialized", 1'500'000'000, false},
        {"+42", "frozen", 42, false},
        {"18446744073709551615", "active", 18'446'744'073'709'551'615ull, true},
        {"18446744073709551616", "active", 0, true},
        {"-5", "active", 0, true},
        {"1e9", "active", 0, true},
        {"", "active", 0, true},
        {-1, "active", 0, true},
        {1.5, "active", 0, true},
        {nullptr, "active", 0, true},
    };
    for (const auto& c : cases) {
        nlohmann::json reply = {{"ok", true}, {"result", {{"balance", c.balance}, {"account_state", c.state}}}};
        server.enqueue("GET", statePath("testnet"), json(reply));
        const auto balances = service.fetchBalances();
        EXPECT_EQ(balances.nanotons, c.nanotons) << c.balance.dump();
        EXPECT_EQ(balances.deployed, c.deployed) << c.state;
    }
}

TEST_F(TONServiceTest, BalancesOnMainnetAddTheJettonWallet)
{
    configure(true);
    server.enqueue("GET", statePath("mainnet"), json(walletInfo("7", "active", 1)));
    // The jetton query follows the account-state query, on the v3 API.
    server.enqueue("GET", jettonPath(), json(jettonWallets("2500000")));
    EXPECT_EQ(service.fetchBalances(), (TONService::TONBalances{7, 2'500'000, true}));
    const auto log = server.received();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].path, jettonPath());
    EXPECT_EQ(log[1].params.at("owner_address"), ownAddress);
    // The mainnet USDT master from the network test above.
    EXPECT_EQ(log[1].params.at("jetton_address"), "EQCxE6mUtQJKFnGfaROTKOt1lZbDiiX1kCixRv7Nw2Id_sDs");
    // Only the first matching jetton wallet is asked for.
    EXPECT_EQ(log[1].params.at("limit"), "1");
}

TEST_F(TONServiceTest, JettonFailuresLeaveTheTonBalanceAndZeroUsdt)
{
    configure(true);
    // Broken jetton answers: HTML with a 502, a top-level array, an empty list, an entry with a
    // numeric balance and no address, a list that is a string, and a negative balance.
    const FakeHttpServer::Reply jettonReplies[] = {
        text("<html>bad gateway</html>", 502),
        json(nlohmann::json::array()),
        json({{"jetton_wallets", nlohmann::json::array()}}),
        json({{"jetton_wallets", {{{"balance", 5}}}}}),
        json({{"jetton_wallets", "x"}}),
        json(jettonWallets("-3")),
    };
    for (const auto& reply : jettonReplies) {
        server.enqueue("GET", statePath("mainnet"), json(walletInfo("9", "active", 1)));
        server.enqueue("GET", jettonPath(), reply);
        // Each gives USDT 0 while keeping the TON balance, so a jetton failure never fails the
        // whole call.
        EXPECT_EQ(service.fetchBalances(), (TONService::TONBalances{9, 0, true})) << reply.body;
    }
}

TEST_F(TONServiceTest, AccountStateFailuresAreReportedInTheirOwnWords)
{
    // Refused before any request is made.
    EXPECT_EQ(walletErrorOf([&] { service.fetchBalances(); }), WalletError::internalError("TON not configured."));
    EXPECT_EQ(server.receivedCount(), 0u);
    configure();
    struct Case {
        FakeHttpServer::Reply reply;
        WalletError expected;
    };
    // ok false with a non-empty string error becomes rpc(error) even under HTTP 416. Any other ok
    // false, a missing or non-object result, or an ok given as text gives "toncenter query
    // failed.". A top-level array or string gives "Malformed toncenter response.".
    const Case cases[] = {
        {json({{"ok", false}, {"error", "Incorrect address"}, {"code", 416}}, 416),
         WalletError::rpc("Incorrect address")},
        {json({{"ok", false}}), WalletError::rpc("toncenter query failed.")},
        {json({{"ok", true}}), WalletError::rpc("toncenter query failed.")},
        {json({{"ok", true}, {"result", "x"}}), WalletError::rpc("toncenter query failed.")},
        {json({{"ok", "true"}, {"result", nlohmann::json::object()}}), WalletError::rpc("toncenter query failed.")},
        {json({{"ok", false}, {"error", 5}}), WalletError::rpc("toncenter query failed.")},
        {json({{"ok", false}, {"error", ""}}), WalletError::rpc("toncenter query failed.")},
        {json(nlohmann::json::array({1, 2})), WalletError::rpc("Malformed toncenter response.")},
        {json("text"), WalletError::rpc("Malformed toncenter response.")},
    };
    for (const auto& c : cases) {
        server.enqueue("GET", statePath("testnet"), c.reply);
        EXPECT_EQ(walletErrorOf([&] { service.fetchBalances(); }), c.expected) << c.reply.body;
    }
    server.enqueue("GET", statePath("testnet"), text("<html>502</html>", 502));
    // A non-JSON account-state body surfaces as a plain std::exception with this message, not as a
    // WalletError, unlike the jetton query above.
    try {
        service.fetchBalances();
        ADD_FAILURE() << "no error";
    } catch (const WalletError&) {
        ADD_FAILURE() << "a body that is not JSON is not a WalletError";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The data couldn't be read because it isn't in the correct format.");
    }
    FakeHttpServer::Reply dropped = json(walletInfo("1", "active", 1));
    // A dropped connection passes through as HttpTransportError.
    dropped.closeConnection = true;
    server.enqueue("GET", statePath("testnet"), dropped);
    EXPECT_THROW(service.fetchBalances(), HttpTransportError);
}

TEST_F(TONServiceTest, EstimatesCheckTheRecipientFirstAndGiveTheFixedFees)
{
    configure();
    // The address is checked exactly: a trailing space is rejected with no trimming.
    EXPECT_EQ(walletErrorOf([&] { service.estimateSend("nope", 1, false); }).kind(), WalletError::Kind::invalidAddress);
    // With USDT on testnet, the address error still comes before the testnet refusal.
    EXPECT_EQ(walletErrorOf([&] { service.estimateSend(std::string(recipient) + " ", 1, true); }).kind(),
              WalletError::Kind::invalidAddress);
    const auto ton = service.estimateSend(recipient, 50'000'000, false);
    EXPECT_EQ(ton.recipient(), recipient);
    EXPECT_EQ(ton.amountUnits(), 50'000'000u);
    EXPECT_FALSE(ton.isUSDT());
    // The fixed TON fee, 0.005 TON as formatted further below.
    EXPECT_EQ(ton.estimatedFeeNanotons(), 5'000'000u);
    EXPECT_EQ(ton.network(), Network::testnet);
    // Raw and standard forms are addresses too.
    EXPECT_NO_THROW(service.estimateSend(recipientRaw, 1, false));
    EXPECT_EQ(walletErrorOf([&] { service.estimateSend(recipient, 1, true); }),
              WalletError::internalError("USDT is not available on TON testnet."));
    // TON estimates and every refusal above are worked out without the server.
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(TONServiceTest, UsdtEstimateOnMainnetNeedsTheOwnJettonWallet)
{
    configure(true);
    // An empty list and an address that does not parse both count as having no jetton wallet.
    server.enqueue("GET", jettonPath(), json({{"jetton_wallets", nlohmann::json::array()}}));
    EXPECT_EQ(walletErrorOf([&] { service.estimateSend(recipient, 1, true); }),
              WalletError::internalError("No USDT jetton wallet found for this account (balance is 0)."));
    server.enqueue("GET", jettonPath(), json({{"jetton_wallets", {{{"address", "garbage"}}}}}));
    EXPECT_EQ(walletErrorOf([&] { service.estimateSend(recipient, 1, true); }),
              WalletError::internalError("No USDT jetton wallet found for this account (balance is 0)."));
    // A top-level array fails here, although fetchBalances turned the same reply into USDT 0.
    server.enqueue("GET", jettonPath(), json(nlohmann::json::array()));
    EXPECT_EQ(walletErrorOf([&] { service.estimateSend(recipient, 1, true); }),
              WalletError::rpc("Malformed toncenter response."));
    server.enqueue("GET", jettonPath(), json(jettonWallets("10")));
    const auto usdt = service.estimateSend(recipient, 1'000'000, true);
    EXPECT_TRUE(usdt.isUSDT());
    // The fixed USDT fee, 0.07 TON.
    EXPECT_EQ(usdt.estimatedFeeNanotons(), 70'000'000u);
    EXPECT_EQ(usdt.network(), Network::mainnet);
    // One jetton request per estimate and no account-state request.
    EXPECT_EQ(server.receivedCount(), 4u);
}

TEST(TONAmountsTest, FormatAndParse)
{
    // Trailing zeros are dropped, and digits past the sixth decimal are truncated, not rounded:
    // 1'234'567'890 gives "1.234567" and 1 gives "0".
    EXPECT_EQ(TONService::formatTON(1'500'000'000), "1.5");
    EXPECT_EQ(TONService::formatTON(1), "0");
    EXPECT_EQ(TONService::formatTON(1'234'567'890), "1.234567");
    // The two fixed fees as the review shows them.
    EXPECT_EQ(TONService::formatTON(TONService::tonTransferFee), "0.005");
    EXPECT_EQ(TONService::formatTON(TONService::usdtTransferFee), "0.07");
    // UINT64_MAX formats without overflow.
    EXPECT_EQ(TONService::formatTON(18'446'744'073'709'551'615ull), "18446744073.709551");
    EXPECT_EQ(TONService::parseTON("0.05"), 50'000'000u);
    // Nine decimals map exactly onto nanotons up to UINT64_MAX; one more, or a tenth decimal,
    // gives nullopt.
    EXPECT_EQ(TONService::parseTON("18446744073.709551615"), 18'446'744'073'709'551'615ull);
    EXPECT_EQ(TONService::parseTON("18446744073.709551616"), std::nullopt);
    EXPECT_EQ(TONService::parseTON("0.0000000001"), std::nullopt);
    EXPECT_EQ(TONService::parseTON("abc"), std::nullopt);
    // USDT uses six decimals, so a seventh is refused.
    EXPECT_EQ(TONService::parseUSDT("1.5"), 1'500'000u);
    EXPECT_EQ(TONService::parseUSDT("1.0000001"), std::nullopt);
}

TEST_F(TONServiceTest, RequestsFollowEachOtherAtLeastOnePointOneSecondsApart)
{
    configure();
    std::vector<std::chrono::steady_clock::time_point> seen;
    std::mutex seenMutex;
    server.on("GET", statePath("testnet"), [&](const FakeHttpServer::Request&) {
        std::lock_guard lock(seenMutex);
        seen.push_back(clock->now());
        return json(walletInfo("1", "active", 1));
    });
    service.fetchBalances();
    // The first request has nothing to wait for.
    EXPECT_TRUE(clock->sleeps().empty());
    clock->advance(300ms);
    // 300 ms have passed since the previous request, so the service sleeps 800 ms to reach the 1.1
    // s gap.
    service.fetchBalances(); // waits the remaining 0.8 s
    clock->advance(5s);
    // 5 s already exceeds the gap, so no second sleep is recorded.
    service.fetchBalances(); // at once
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1] - seen[0], 1100ms);
    EXPECT_EQ(seen[2] - seen[1], 5s);
    ASSERT_EQ(clock->sleeps().size(), 1u);
    EXPECT_EQ(clock->sleeps()[0], 800ms);
}

TEST_F(TONServiceTest, ConcurrentCallersAreSpacedFromEachOtherToo)
{
    // Time moves only when the test wakes a sleeper, so every request reaches the server at a
    // time of this clock that no other caller can move on meanwhile.
    const auto stepped = std::make_shared<FakeClock>();
    // Sleeps on this clock block until the test wakes them.
    stepped->holdSleeps();
    TONService spaced{std::make_shared<CurlHttpClient>(), preferences, stepped,
                      TONService::Endpoints{server.baseUrl() + "/mainnet", server.baseUrl() + "/testnet"}};
    spaced.configure(SecureString(testPhrase));
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    server.on("GET", statePath("testnet"), [&](const FakeHttpServer::Request&) {
        std::lock_guard lock(mutex);
        arrivals.push_back(stepped->now());
        return json(walletInfo("1", "active", 1));
    });
    std::atomic<int> failures{0};
    // A caller is through once its call has returned, not when its request arrives: the end of
    // a request is what the next one is spaced from.
    std::atomic<int> through{0};
    std::vector<std::jthread> callers;
    // Runs on any exit from the test body: it wakes every sleeper before clearing, so joining the
    // jthreads cannot hang.
    struct WakeAllAtEnd {
        FakeClock& clock;
        std::vector<std::jthread>& callers;
        ~WakeAllAtEnd()
        {
            clock.wakeAll();
            callers.clear();
        }
    } wakeAllAtEnd{*stepped, callers};
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([&] {
            try {
                spaced.fetchBalances();
            } catch (...) {
                ++failures;
            }
            ++through;
        });
    }
    // Each caller is either through or sleeps; then the next one wakes.
    while (through < 3) {
        while (through + stepped->sleepers() < 3) std::this_thread::yield();
        // Rechecked because the last caller may finish between the two loop tests.
        if (through < 3) stepped->wakeOne();
    }
    callers.clear();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_EQ(arrivals.size(), 3u);
    // Threads may arrive in any order, so the times are sorted before their gaps are checked.
    std::sort(arrivals.begin(), arrivals.end());
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        // Each gap is exactly the 1.1 s spacing, measured from when the previous call returned.
        EXPECT_EQ(arrivals[i] - arrivals[i - 1], 1100ms) << i;
    }
}

TEST_F(TONServiceTest, CancelledWaitSendsNothing)
{
    configure();
    server.on("GET", statePath("testnet"),
              [&](const FakeHttpServer::Request&) { return json(walletInfo("1", "active", 1)); });
    // Because the clock has not moved, the next call must wait before sending.
    service.fetchBalances();
    std::stop_source stop;
    stop.request_stop();
    // The token is already stopped, so the wait ends in HttpCancelled.
    EXPECT_THROW(service.fetchBalances(stop.get_token()), HttpCancelled);
    // Only the first request reached the server.
    EXPECT_EQ(server.receivedCount(), 1u);
}
