// An EVM send whose broadcast the custom endpoint holds past the request's time-out while the
// built-in endpoints are unreachable: the look-up by its hash finds nothing yet, so the sheet
// says the outcome is unknown and names the transaction whole, Activity lists it as pending,
// and nothing on the sheet can sign it, or a new nonce, again. Once the endpoint lets the
// broadcast through, the node holds exactly that one payment and the record is confirmed.

#include "e2e/E2eFixture.h"

#include "Models/Asset.h"
#include "Models/SendOutcomeUnknown.h"
#include "Models/TransactionRecord.h"
#include "Services/Evm/RpcTestSupport.h"
#include "Utils/BigUInt.h"
#include "Utils/HexQuantity.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/Gate.h"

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

    std::string nodeUrl;
    FakeHttpServer relay;
    Gate broadcasts;
};

TEST_F(EvmLostAnswerTest, AHeldThenLostBroadcastIsPendingUnderItsHashAndPaidOnce)
{
    AnvilNode& node = evmNode();
    nodeUrl = node.url();
    presetEndpoints(relay.baseUrl() + "/rpc");
    AppServices services = this->services();
    services.http = std::make_shared<LoopbackShortTimeout>(relay.baseUrl(), 2000ms);
    auto app = std::make_unique<WalletWindow>(std::move(services), screenshots);
    importWallet(*app);
    waitForBalances(*app);

    app->click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("sendForm")); }));
    app->choose(QStringLiteral("assetPicker"), nativeEntry());
    app->type(QStringLiteral("recipientField"), QString::fromLatin1(friendAddress));
    app->type(QStringLiteral("amountField"), QStringLiteral("0.25"));
    app->click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("sendConfirm")); }))
        << app->text(QStringLiteral("sendFormError")).toStdString();
    app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));

    broadcasts.hold();
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(broadcasts.waitForArrivals(1));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("sendUnknown")); }))
        << app->visibleTexts().join(" | ").toStdString();
    const std::string hash = app->text(QStringLiteral("unknownHash")).toStdString();
    ASSERT_EQ(hash.size(), 66u) << hash;
    EXPECT_EQ(app->text(QStringLiteral("unknownMessage")).toStdString(),
              SendOutcomeUnknown("transaction " + hash).what());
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
    ASSERT_TRUE(waitFor([&] { return app->findText(QStringLiteral("Sent 0.25 ETH")) != nullptr; }))
        << app->visibleTexts().join(" | ").toStdString();
    app->screenshot(QStringLiteral("evm-send-pending-in-activity"));

    // The endpoint lets the broadcast through at last: one payment, followed to its receipt.
    broadcasts.open();
    ASSERT_TRUE(waitFor([&] {
        const auto r = record(*app, hash);
        return r && r->status == TransactionRecord::Status::confirmed;
    }));
    EXPECT_EQ(node.call("eth_getTransactionCount", {e2eAddress, "latest"}), "0x1");
    EXPECT_EQ(node.call("eth_getTransactionByHash", {hash})["hash"], hash);
    EXPECT_EQ(node.call("eth_getBalance", {friendAddress, "latest"}), Hex::quantity(BigUInt(25) * bigint::pow10(16)));
    EXPECT_EQ(app->state().history().size(), 1u);
}

} // namespace
} // namespace tarnwell::testing
