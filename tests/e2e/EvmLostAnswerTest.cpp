// An EVM send whose broadcast the custom endpoint holds past the request's time-out while the
// built-in endpoints are unreachable: the look-up by its hash finds nothing yet, so the sheet
// says the outcome is unknown and names the transaction whole, Activity lists it as pending,
// and nothing on the sheet can sign it, or a new nonce, again. Once the endpoint lets the
// broadcast through, the node holds exactly that one payment and the record is confirmed.

#include "e2e/E2eFixture.h"

#include "Chains/Ethereum/Asset.h"
#include "Chains/Ethereum/TransactionRecord.h"
#include "Models/SendOutcomeUnknown.h"
#include "Services/Evm/RpcTestSupport.h"
#include "Utils/BigUInt.h"
#include "Utils/HexQuantity.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/Gate.h"
#include "interop/evm/AnvilNode.h"

#include <algorithm>

namespace tarnwell::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* friendAddress = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";

// Only this machine, and requests to `shortened` give up after `timeout`: the held broadcast
// times out without the test waiting out the production time-out.
class LoopbackShortTimeout : public HttpClient {
public:
    LoopbackShortTimeout(std::string shortened, std::chrono::milliseconds timeout)
        : shortened_(std::move(shortened)), timeout_(timeout)
    {
    }
    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override
    {
        if (!request.url.starts_with("http://127.0.0.1:"))
            throw HttpTransportError(HttpTransportError::Reason::cannotConnect, "Could not connect to the server.");
        if (!request.url.starts_with(shortened_)) return inner_->send(request, stop);
        HttpRequest shortenedRequest = request;
        shortenedRequest.timeout = timeout_;
        return inner_->send(shortenedRequest, stop);
    }

private:
    std::shared_ptr<HttpClient> inner_ = defaultHttpClient();
    std::string shortened_;
    std::chrono::milliseconds timeout_;
};

QString nativeEntry()
{
    const Asset native = Asset::native();
    return QString::fromStdString(native.symbol(EvmNetwork::baseSepolia) + " \u2014 "
                                  + native.name(EvmNetwork::baseSepolia));
}

class EvmLostAnswerTest : public E2eTest {
protected:
    EvmLostAnswerTest()
    {
        // The custom endpoint: the local node behind a relay that holds every broadcast.
        relay.on("POST", "*", [this](const FakeHttpServer::Request& request) -> FakeHttpServer::Reply {
            if (methodOf(request) == "eth_sendRawTransaction") broadcasts.pass();
            return forwardJsonRpc(nodeUrl, request.body);
        });
    }
    ~EvmLostAnswerTest() override { broadcasts.open(); }

    std::optional<TransactionRecord> record(WalletWindow& app, const std::string& hash) const
    {
        for (const TransactionRecord& r : app.state().history())
            if (r.hash == hash) return r;
        return std::nullopt;
    }
    static long recordsOf(const WalletWindow& app, const std::string& hash)
    {
        const auto& history = app.state().history();
        return std::count_if(history.begin(), history.end(), [&](const auto& r) { return r.hash == hash; });
    }
    // Activity's rows of the send made here.
    static qsizetype sentRows(const WalletWindow& app)
    {
        return app.textsUnder(QStringLiteral("activityColumn")).count(QStringLiteral("Sent 0.25 ETH"));
    }

    // From home: Send, 0.25 of the native coin to the friend, Review, and the password typed.
    void reviewSend(WalletWindow& app)
    {
        app.click(QStringLiteral("sendButton"));
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("sendForm")); }));
        app.choose(QStringLiteral("assetPicker"), nativeEntry());
        app.type(QStringLiteral("recipientField"), QString::fromLatin1(friendAddress));
        app.type(QStringLiteral("amountField"), QStringLiteral("0.25"));
        app.click(QStringLiteral("reviewButton"));
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("sendConfirm")); }))
            << app.text(QStringLiteral("sendFormError")).toStdString();
        app.type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
    }
    // Signs while the relay holds the broadcast (its `arrival`-th): the sheet's unknown
    // outcome, and the hash it names.
    std::string signUntilUnknown(WalletWindow& app, std::size_t arrival)
    {
        app.click(QStringLiteral("signButton"));
        EXPECT_TRUE(broadcasts.waitForArrivals(arrival));
        EXPECT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("sendUnknown")); }))
            << app.visibleTexts().join(" | ").toStdString();
        return app.text(QStringLiteral("unknownHash")).toStdString();
    }
    // The relay lets the held broadcasts through: the node holds one payment, and the send's
    // one record follows it to its receipt.
    void releaseAndExpectOnePayment(WalletWindow& app, const std::string& hash)
    {
        broadcasts.open();
        ASSERT_TRUE(waitUntil([&] {
            const auto r = record(app, hash);
            return r && r->status == TransactionRecord::Status::confirmed;
        }));
        EXPECT_EQ(evmNode().call("eth_getTransactionCount", {e2eAddress, "latest"}), "0x1");
        EXPECT_EQ(app.state().history().size(), 1u);
    }
    // The application over a relay whose held broadcast times out, the wallet imported.
    std::unique_ptr<WalletWindow> startOverTheRelay()
    {
        nodeUrl = evmNode().url();
        presetEndpoints(relay.baseUrl() + "/rpc");
        AppServices services = this->services();
        services.http = std::make_shared<LoopbackShortTimeout>(relay.baseUrl(), 2000ms);
        auto app = std::make_unique<WalletWindow>(std::move(services), screenshots);
        importWallet(*app);
        waitForBalances(*app);
        return app;
    }

    std::string nodeUrl;
    FakeHttpServer relay;
    Gate broadcasts;
};

TEST_F(EvmLostAnswerTest, AHeldThenLostBroadcastIsPendingUnderItsHashAndPaidOnce)
{
    auto app = startOverTheRelay();
    AnvilNode& node = evmNode();
    ASSERT_NO_FATAL_FAILURE(reviewSend(*app));

    broadcasts.hold();
    const std::string hash = signUntilUnknown(*app, 1);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_EQ(hash.size(), 66u) << hash;
    // Lost, and the node does not know it yet.
    EXPECT_EQ(app->text(QStringLiteral("unknownMessage")).toStdString(),
              SendOutcomeUnknown("transaction " + hash, hash, SendOutcomeUnknown::Reason::notKnownYet).what());
    expectWordsWhole(*app, QStringLiteral("unknownMessage"), QString::fromStdString(hash));
    EXPECT_TRUE(app->shows(QStringLiteral("unknownCopy")));
    EXPECT_TRUE(app->shows(QStringLiteral("unknownExplorerLink")));
    // No way back to sign again: neither the confirmation nor the form.
    EXPECT_FALSE(app->shows(QStringLiteral("signButton")));
    EXPECT_FALSE(app->shows(QStringLiteral("backButton")));
    EXPECT_FALSE(app->shows(QStringLiteral("reviewButton")));
    app->screenshot(QStringLiteral("evm-send-outcome-unknown"));

    // Recorded under its own hash, pending, and listed so in Activity.
    ASSERT_TRUE(record(*app, hash));
    EXPECT_EQ(record(*app, hash)->status, TransactionRecord::Status::pending);
    EXPECT_EQ(node.call("eth_getTransactionCount", {e2eAddress, "pending"}), "0x0");
    closeSheet(*app, QStringLiteral("unknownDoneButton"));
    ASSERT_TRUE(waitUntil([&] { return app->findText(QStringLiteral("Sent 0.25 ETH")) != nullptr; }))
        << app->visibleTexts().join(" | ").toStdString();
    app->screenshot(QStringLiteral("evm-send-pending-in-activity"));

    // The endpoint lets the broadcast through at last: one payment, followed to its receipt.
    ASSERT_NO_FATAL_FAILURE(releaseAndExpectOnePayment(*app, hash));
    EXPECT_EQ(node.call("eth_getTransactionByHash", {hash})["hash"], hash);
    EXPECT_EQ(node.call("eth_getBalance", {friendAddress, "latest"}), Hex::quantity(BigUInt(25) * bigint::pow10(16)));
}

// After "may still go through", a new send made on purpose signs the very same bytes (the
// nonce is still free, the fees unchanged): it is the same transaction, so Activity keeps one
// record of it, also after a restart, and its tracking settles that record.
TEST_F(EvmLostAnswerTest, ASecondSendOfTheSameBytesKeepsOneRecord)
{
    auto app = startOverTheRelay();
    broadcasts.hold();
    ASSERT_NO_FATAL_FAILURE(reviewSend(*app));
    const std::string hash = signUntilUnknown(*app, 1);
    ASSERT_FALSE(::testing::Test::HasFailure());
    closeSheet(*app, QStringLiteral("unknownDoneButton"));
    ASSERT_TRUE(waitUntil([&] { return sentRows(*app) == 1; })) << app->visibleTexts().join(" | ").toStdString();

    // The same send again, on purpose: the same hash, still pending, still one record.
    ASSERT_NO_FATAL_FAILURE(reviewSend(*app));
    EXPECT_EQ(signUntilUnknown(*app, 2), hash);
    ASSERT_FALSE(::testing::Test::HasFailure());
    EXPECT_EQ(recordsOf(*app, hash), 1);
    closeSheet(*app, QStringLiteral("unknownDoneButton"));
    app->settle();
    EXPECT_EQ(sentRows(*app), 1) << app->visibleTexts().join(" | ").toStdString();
    app->screenshot(QStringLiteral("evm-send-again-one-record"));

    // Both broadcasts reach the node: one payment, and its one record confirmed.
    ASSERT_NO_FATAL_FAILURE(releaseAndExpectOnePayment(*app, hash));

    // The next start reads the history file: one record still.
    app.reset();
    auto again = start();
    unlock(*again);
    ASSERT_TRUE(waitUntil([&] { return sentRows(*again) >= 1; })) << again->visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(sentRows(*again), 1);
    ASSERT_EQ(again->state().history().size(), 1u);
    EXPECT_EQ(again->state().history()[0].hash, hash);
    EXPECT_EQ(again->state().history()[0].status, TransactionRecord::Status::confirmed);
}

} // namespace
} // namespace tarnwell::testing
