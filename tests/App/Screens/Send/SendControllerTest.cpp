/*
 * Tests SendController, the object behind the send sheet, against a FakeHttpServer scripted as an
 * EVM node and a FakeWalletContext that supplies the network, balances, address, vault, history
 * and a fake clock. A test fills the controller's SendFlow (asset, recipient, amount), calls
 * estimate() to prepare a priced transfer, which moves the flow to Confirm, and then broadcast()
 * with a typed password. That call signs, sends, records the send in the context's history and
 * starts receipt tracking, which later updates the record and refreshes the context. Tests check
 * the stage through settledOn, the shown texts, and what the node received through paramsOf. The
 * last test checks the static confirmation texts on their own.
 */
#include "App/Screens/Send/SendController.h"
#include "App/Screens/Send/ReceiptTracker.h"
#include "App/Screens/Send/SettledOn.h"
#include "App/Support/FakeWalletContext.h"
#include "App/Support/TypedField.h"
#include "Chains/Ethereum/Token.h"
#include "Models/SendOutcomeUnknown.h"
#include "Models/TokenAmount.h"
#include "Models/WalletError.h"
#include "Services/Evm/RpcTestSupport.h"
#include "Utils/HexQuantity.h"
#include "fakes/Gate.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

using testing::FakeHttpServer;
using testing::FakeWalletContext;
using testing::ScriptedNode;
using testing::settledOn;
using testing::waitUntil;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// The same address in checksummed and all-lower-case form; tests type the lower-case one and
// expect the checksummed one in whatever is prepared or recorded.
constexpr const char* checksummed = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";
constexpr const char* lowerCase = "0xd8da6bf26964af9d7eed9e03e53415d37aa96045";
// Amounts in wei: a gwei is 10^9 wei and an ether is 10^18 wei.
const BigUInt gwei = 1'000'000'000;
const BigUInt ether = bigint::pow10(18);

// Turns Qt text into std::string, for comparisons and gtest failure messages.
std::string s(const QString& text) { return text.toStdString(); }

// "Sign & send" with `password` typed into the confirmation's field.
void signWith(SendController& sheet, const char* password)
{
    // The field exists only until this helper returns; broadcast receives a pointer to it.
    testing::TypedField field(QString::fromUtf8(password));
    sheet.broadcast(&field);
}

class SendControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Default answers for a preparation: nonce 7, a base fee of 10 gwei, a 1 gwei tip, 21000
        // gas and the L1 fee call; tests replace single answers as needed.
        node.result("eth_getTransactionCount", "0x7");
        node.result("eth_getBlockByNumber", Json{{"baseFeePerGas", Hex::quantity(10 * gwei)}});
        node.result("eth_maxPriorityFeePerGas", Hex::quantity(gwei));
        node.result("eth_estimateGas", "0x5208");  // 21000, so a gas limit of 25200
        node.result("eth_call", "0x5af3107a4000"); // an L1 data fee of 0.0001
        node.takeBroadcasts();
        // A null receipt means not mined yet, so tracking keeps polling unless a test gives
        // another answer.
        node.result("eth_getTransactionReceipt", nullptr);
        // Every network points at the one fake node, so the scripted answers still apply after a
        // network change.
        for (EvmNetwork network : allNetworks()) context->pointAt(node.url(), network);
        // The controller shares the context with the test, which reads history, updates and
        // refreshCount from it.
        controller.setContext(context);
    }
    void TearDown() override
    {
        // A test may leave the receipt gate held; opening it lets every receipt tracker finish so
        // that waitForAll returns, and processEvents then delivers what they queued.
        receipts.open();
        ReceiptTracker::waitForAll();
        QCoreApplication::processEvents();
    }

    // Fills a valid native transfer on Ethereum and waits for its preparation.
    void prepareNative(const BigUInt& amount, const BigUInt& balance)
    {
        context->setNetwork(EvmNetwork::ethereum);
        context->setBalances({balance, {}});
        // The last offered entry is taken, and the assertion checks that it is the native asset.
        controller.setAssetIndex(static_cast<int>(Asset::available(EvmNetwork::ethereum).size()) - 1);
        ASSERT_TRUE(controller.asset().isNative());
        flow.setRecipient(lowerCase);
        // The amount is written as text with 18 decimals, so an ether becomes "1".
        flow.setAmountInput(QString::fromStdString(TokenAmount::format(amount, 18)));
        controller.estimate();
        // estimate() works in the background; once estimating() drops, the flow is on Confirm, or
        // back on Form with an error.
        ASSERT_TRUE(waitUntil([&] { return !flow.estimating(); }));
    }

    // The number of receipt polls the node has answered.
    std::size_t receiptRequests() const { return node.paramsOf("eth_getTransactionReceipt").size(); }

    testing::Gate receipts; // outlives the server, whose handlers pass it
    FakeHttpServer server;
    // Answers JSON-RPC calls sent to the server; tests change the answer for one method with
    // result, error or on.
    ScriptedNode node{server};
    // Shared with every controller given it through setContext, including a second sheet that one
    // test destroys mid-send.
    std::shared_ptr<FakeWalletContext> context = std::make_shared<FakeWalletContext>();
    SendController controller;
    // Declared after controller, since it binds to the controller's flow when the fixture is
    // built.
    SendFlow& flow = *controller.flow();
};

TEST_F(SendControllerTest, StartsOnTheFormWithUsdCoin)
{
    EXPECT_TRUE(settledOn(controller, SendFlow::Form));
    EXPECT_TRUE(controller.asset() == Asset::token(Token::usdc()));
    EXPECT_EQ(controller.assetIndex(), 0);
    // The default network offers USDC, then the native ETH, so index 1 is ETH, as
    // MaxFillsTheWholeBalance uses.
    EXPECT_EQ(s(controller.assets().join("|")), "USDC \u2014 USD Coin|ETH \u2014 Ether");
    EXPECT_EQ(s(controller.balanceText()), "Balance: 0 USDC");
    EXPECT_FALSE(controller.formValid());
    // A fresh sheet shows no error.
    EXPECT_TRUE(flow.errorMessageQml().isEmpty());
}

TEST_F(SendControllerTest, RecipientVerdicts)
{
    struct Case {
        std::string input;
        SendController::RecipientNote verdict;
        std::string text;
    };
    using V = SendController::RecipientNote;
    const std::string warning = "Address has no checksum (all one case). Double-check it before sending.";
    // Whitespace around an address is ignored, but whitespace alone is Invalid, not Empty.
    // All-lower and all-upper addresses carry no checksum and get a warning. A mixed-case address
    // must match its checksum, so one changed digit or one letter in another case makes it
    // Invalid. A short hex string is Invalid.
    const std::vector<Case> cases{
        {"", V::Empty, ""},
        {"   ", V::Invalid, "Not a valid address"},
        {checksummed, V::Valid, "Checksum valid"},
        {"  " + std::string(checksummed) + "\n", V::Valid, "Checksum valid"},
        {lowerCase, V::NoChecksum, warning},
        {"0xD8DA6BF26964AF9D7EED9E03E53415D37AA96045", V::NoChecksum, warning},
        {"0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96046", V::Invalid, "Not a valid address"},
        {"0xD8dA6BF26964aF9D7eEd9e03E53415D37aA96045", V::Invalid, "Not a valid address"},
        {"0x1234", V::Invalid, "Not a valid address"},
    };
    // Each case sets only the recipient, and the verdict and its text are read back at once.
    for (const Case& c : cases) {
        flow.setRecipient(QString::fromStdString(c.input));
        EXPECT_EQ(controller.verdict(), c.verdict) << "input: " << c.input;
        EXPECT_EQ(s(controller.verdictText()), c.text) << "input: " << c.input;
    }
}

TEST_F(SendControllerTest, FormValidity)
{
    struct Case {
        std::string recipient, amount;
        bool valid;
    };
    // Amounts follow the default asset, USDC with 6 decimals: zero is refused, a comma works as
    // the decimal point, surrounding spaces are ignored, 6 decimals pass but 7 do not, and letters
    // or two points are refused. A lower-case recipient draws a warning but still makes a valid
    // form.
    const std::vector<Case> cases{
        {checksummed, "1", true},
        {lowerCase, "1", true},
        {checksummed, "0", false},
        {checksummed, "0.0", false},
        {checksummed, "1,5", true},
        {checksummed, "0.123456", true},
        {checksummed, "0.1234567", false},
        {checksummed, "", false},
        {checksummed, "abc", false},
        {checksummed, "1.2.3", false},
        {checksummed, " 2 ", true},
        {"0x1234", "1", false},
        {"", "1", false},
        // Not compared with the balance, which is zero here.
        {checksummed, "1000000", true},
    };
    for (const Case& c : cases) {
        flow.setRecipient(QString::fromStdString(c.recipient));
        flow.setAmountInput(QString::fromStdString(c.amount));
        EXPECT_EQ(controller.formValid(), c.valid) << c.recipient << " / " << c.amount;
    }
}

TEST_F(SendControllerTest, AssetFollowsTheNetworkOffer)
{
    // Opening on a network whose USD Coin is another token picks that network's first entry.
    auto onBnb = std::make_shared<FakeWalletContext>();
    // A controller opened on BNB takes the first entry offered there, which is that network's USD
    // Coin token, not Ethereum's.
    onBnb->setNetwork(EvmNetwork::bnb);
    SendController other;
    other.setContext(onBnb);
    EXPECT_TRUE(other.asset() == Asset::token(Token::usdcBNB()));

    // A network change while the form shows always resets to the first entry.
    context->setNetwork(EvmNetwork::ethereum);
    const auto offer = Asset::available(EvmNetwork::ethereum);
    const auto dai = std::find(offer.begin(), offer.end(), Asset::token(Token::dai()));
    // Dai's position in the Ethereum offer becomes the asset index.
    controller.setAssetIndex(static_cast<int>(dai - offer.begin()));
    flow.setRecipient(checksummed);
    flow.setAmountInput("3");
    EXPECT_TRUE(controller.asset() == Asset::token(Token::dai()));
    // Switching to Polygon resets the asset to USDC, the first entry there, while the recipient
    // and the amount are kept.
    context->setNetwork(EvmNetwork::polygon);
    EXPECT_TRUE(controller.asset() == Asset::token(Token::usdc()));
    EXPECT_EQ(s(flow.recipient()), checksummed);
    EXPECT_EQ(s(flow.amountInput()), "3");
}

TEST_F(SendControllerTest, MaxFillsTheWholeBalance)
{
    // With a zero balance, Max writes "0", which the form then refuses as an amount.
    controller.fillMax();
    EXPECT_EQ(s(flow.amountInput()), "0");
    flow.setRecipient(checksummed);
    EXPECT_FALSE(controller.formValid());

    // 1234 × 10^18 / 1000 wei is 1.234 ETH; 1234567 USDC units at 6 decimals are 1.234567.
    context->setBalances({BigUInt(1234) * ether / 1000, {{"USDC", BigUInt(1234567)}}});
    EXPECT_EQ(s(controller.balanceText()), "Balance: 1.234567 USDC");
    controller.fillMax();
    EXPECT_EQ(s(flow.amountInput()), "1.234567");
    // Index 1 is ETH, so Max now uses the native balance.
    controller.setAssetIndex(1);
    EXPECT_EQ(s(controller.balanceText()), "Balance: 1.234 ETH");
    controller.fillMax();
    EXPECT_EQ(s(flow.amountInput()), "1.234");
}

TEST_F(SendControllerTest, PreparesAPricedTransferForConfirmation)
{
    // Sends 1 ETH out of a balance of 2, which covers both the amount and the gas.
    prepareNative(ether, 2 * ether);
    ASSERT_TRUE(settledOn(controller, SendFlow::Confirm)) << s(flow.errorMessageQml());
    EXPECT_TRUE(flow.errorMessageQml().isEmpty());
    EXPECT_EQ(s(flow.confirmationQml().recipient), checksummed);
    EXPECT_EQ(s(flow.confirmationQml().amount), "1 ETH");
    EXPECT_EQ(s(flow.confirmationQml().network), "Ethereum (chain 1)");
    // 0.0005292 ETH is a 25200 gas limit at 21 gwei, as in the ConfirmationRows table; the
    // scripted L1 fee is not added on Ethereum.
    EXPECT_EQ(s(flow.confirmationQml().fee), "0.0005292 ETH");
    EXPECT_EQ(s(flow.confirmationQml().total), "\u2264 1.0005292 ETH (amount + max gas)");
    ASSERT_FALSE(node.paramsOf("eth_getTransactionCount").empty());
    // The nonce is asked for the wallet's own address.
    EXPECT_EQ(node.paramsOf("eth_getTransactionCount")[0][0], testing::evmTestAddress);
    EXPECT_EQ(node.paramsOf("eth_estimateGas")[0][0]["to"], Json(checksummed)); // never the typed text
}

TEST_F(SendControllerTest, FailedPreparationShowsItsMessageAndKeepsTheInputs)
{
    prepareNative(2 * ether, 2 * ether); // the gas comes on top of the whole balance
    EXPECT_TRUE(settledOn(controller, SendFlow::Form));
    // 2 ETH plus 0.0005292 ETH of gas is 2.0005292, over the balance of 2; the message names both
    // figures.
    EXPECT_EQ(s(flow.errorMessageQml()), WalletError::insufficientETHForGas("2.0005292", "2").errorDescription());
    EXPECT_EQ(s(flow.recipient()), lowerCase);
    EXPECT_EQ(s(flow.amountInput()), "2");

    // The next preparation fails at the node with a JSON-RPC error.
    node.error("eth_getTransactionCount", -32000, "node is syncing");
    flow.setAmountInput("1");
    controller.estimate();
    EXPECT_TRUE(flow.errorMessageQml().isEmpty()); // cleared before the next attempt runs
    EXPECT_TRUE(flow.estimating());
    ASSERT_TRUE(waitUntil([&] { return settledOn(controller, SendFlow::Form); }));
    // A node error shows with a "Network error: " prefix, and the flow returns to the form.
    EXPECT_TRUE(flow.errorMessageQml().startsWith("Network error: ")) << s(flow.errorMessageQml());
}

TEST_F(SendControllerTest, ReviewDoesNothingWithoutAnAddressOrAValidForm)
{
    flow.setRecipient(checksummed);
    flow.setAmountInput("1");
    // Without an address, estimate stays on the form; with an address but an invalid recipient it
    // does the same; either way the node receives no request.
    context->setAddress(std::nullopt);
    controller.estimate();
    EXPECT_TRUE(settledOn(controller, SendFlow::Form));
    context->setAddress(testing::evmTestAddress);
    flow.setRecipient("0x1234");
    controller.estimate();
    EXPECT_TRUE(settledOn(controller, SendFlow::Form));
    EXPECT_EQ(server.receivedCount(), 0u);
}

// "Review" waits for a valid form and for the estimate under way; "Sign & send" for a
// prepared transfer and a typed password.
TEST_F(SendControllerTest, ReviewAndSignWaitForWhatTheyNeed)
{
    context->setNetwork(EvmNetwork::ethereum);
    context->setBalances({2 * ether, {}});
    // The last offered entry, the native asset, as in prepareNative.
    controller.setAssetIndex(static_cast<int>(Asset::available(EvmNetwork::ethereum).size()) - 1);
    flow.setRecipient(lowerCase);
    // There is no amount yet, so review is off.
    EXPECT_FALSE(controller.reviewEnabled());
    flow.setAmountInput("1");
    EXPECT_TRUE(controller.reviewEnabled());
    flow.setPasswordTyped(true);
    EXPECT_FALSE(controller.signAllowed()); // nothing prepared yet

    controller.estimate();
    // Review is off while an estimate runs, so a second one cannot start.
    EXPECT_TRUE(flow.estimating());
    EXPECT_FALSE(controller.reviewEnabled());
    ASSERT_TRUE(waitUntil([&] { return !flow.estimating(); }));
    ASSERT_TRUE(settledOn(controller, SendFlow::Confirm)) << s(flow.errorMessageQml());
    EXPECT_TRUE(controller.signAllowed());
    // Sign needs both a prepared transfer and a typed password; taking either away turns it off.
    flow.setPasswordTyped(false);
    EXPECT_FALSE(controller.signAllowed());
    flow.setPasswordTyped(true);

    // Going back drops the preparation, so sign is off again while review is back on.
    controller.backFromConfirm();
    EXPECT_FALSE(controller.signAllowed());
    EXPECT_TRUE(controller.reviewEnabled());
}

TEST_F(SendControllerTest, BackKeepsTheFormAndTheAsset)
{
    prepareNative(ether, 2 * ether);
    ASSERT_TRUE(settledOn(controller, SendFlow::Confirm));
    controller.backFromConfirm();
    EXPECT_TRUE(settledOn(controller, SendFlow::Form));
    // Back drops the prepared transfer but keeps the asset, the recipient and the amount text.
    EXPECT_FALSE(controller.prepared().has_value());
    EXPECT_TRUE(controller.asset().isNative());
    EXPECT_EQ(s(flow.recipient()), lowerCase);
    EXPECT_EQ(s(flow.amountInput()), "1");
}

// A sheet never names two networks: a network chosen elsewhere (another window's settings)
// drops what was prepared or reviewed for the old one; a send already signing names the
// network it goes to, through to its result.
TEST_F(SendControllerTest, ANetworkChangeDropsTheReviewAndNoViewNamesTwoNetworks)
{
    prepareNative(ether, 2 * ether);
    ASSERT_TRUE(settledOn(controller, SendFlow::Confirm));
    // shownNetwork names the network the sheet currently shows.
    EXPECT_EQ(s(controller.shownNetwork()), "ethereum");
    context->setNetwork(EvmNetwork::ethereum); // the same network again changes nothing
    EXPECT_TRUE(settledOn(controller, SendFlow::Confirm));
    // A real change sends the sheet back to the form and clears the confirmation's network, but
    // keeps the recipient.
    context->setNetwork(EvmNetwork::baseSepolia);
    EXPECT_TRUE(settledOn(controller, SendFlow::Form));
    EXPECT_FALSE(controller.prepared().has_value());
    EXPECT_TRUE(flow.confirmationQml().network.isEmpty());
    EXPECT_EQ(s(controller.shownNetwork()), "baseSepolia");
    EXPECT_EQ(s(flow.recipient()), lowerCase);

    // A preparation that ends after a change is dropped with whatever it says.
    flow.setAmountInput("1");
    controller.estimate();
    ASSERT_TRUE(flow.estimating());
    // The network moves while the estimate is running, and the sheet goes to the form at once.
    context->setNetwork(EvmNetwork::ethereum);
    EXPECT_TRUE(settledOn(controller, SendFlow::Form));
    EXPECT_EQ(s(controller.shownNetwork()), "ethereum");
    // The stale preparation is allowed to finish and deliver its result; it leaves neither a
    // prepared transfer nor an error.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(settledOn(controller, SendFlow::Form));
    EXPECT_FALSE(controller.prepared().has_value());
    EXPECT_TRUE(flow.errorMessageQml().isEmpty());

    // Signing on Ethereum while the selection moves to Base Sepolia: every view says Ethereum.
    context->createVault();
    prepareNative(ether, 2 * ether);
    ASSERT_TRUE(settledOn(controller, SendFlow::Confirm));
    signWith(controller, testing::testPassword);
    ASSERT_TRUE(flow.sending());
    // After the change the send keeps its sending state and its Ethereum name, and it goes out and
    // is recorded on Ethereum.
    context->setNetwork(EvmNetwork::baseSepolia);
    EXPECT_TRUE(flow.sending());
    EXPECT_EQ(s(controller.shownNetwork()), "ethereum");
    ASSERT_TRUE(waitUntil([&] { return settledOn(controller, SendFlow::Sent); })) << s(flow.errorMessageQml());
    EXPECT_EQ(s(controller.shownNetwork()), "ethereum");
    EXPECT_TRUE(s(flow.explorerURL()).starts_with("https://etherscan.io/tx/"));
    ASSERT_EQ(context->history.size(), 1u);
    EXPECT_EQ(context->history.front().network, EvmNetwork::ethereum);
}

TEST_F(SendControllerTest, WrongPasswordReturnsToTheConfirmation)
{
    context->createVault();
    prepareNative(ether, 2 * ether);
    // Counts passwordUsed signals; a refused password must emit none.
    int accepted = 0;
    QObject::connect(&controller, &SendController::passwordUsed, [&accepted] { ++accepted; });
    signWith(controller, "not it");
    // sending() is true at once, before the password has been checked.
    EXPECT_TRUE(flow.sending());
    ASSERT_TRUE(waitUntil([&] { return !flow.sending(); }));
    EXPECT_TRUE(settledOn(controller, SendFlow::Confirm));
    // A refusal keeps the prepared transfer and records nothing, and no raw transaction reaches
    // the node.
    EXPECT_EQ(s(flow.errorMessageQml()), "Incorrect password.");
    EXPECT_TRUE(controller.prepared().has_value());
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(context->history.empty());
    EXPECT_TRUE(node.paramsOf("eth_sendRawTransaction").empty());
}

// "Signing and broadcasting…" has no way out: Escape waits for its outcome, every other stage closes.
TEST_F(SendControllerTest, EscapeClosesTheSheetExceptWhileSigning)
{
    context->createVault();
    EXPECT_TRUE(controller.escapeCloses());
    prepareNative(ether, 2 * ether);
    EXPECT_TRUE(controller.escapeCloses());
    signWith(controller, "not it");
    // Escape is refused only while the signing runs; once the refusal returns, it closes again.
    EXPECT_FALSE(controller.escapeCloses());
    ASSERT_TRUE(waitUntil([&] { return !flow.sending(); }));
    EXPECT_TRUE(controller.escapeCloses());
}

TEST_F(SendControllerTest, MissingVaultIsReported)
{
    // No createVault here, so signing reports the missing vault.
    prepareNative(ether, 2 * ether);
    signWith(controller, testing::testPassword);
    ASSERT_TRUE(waitUntil([&] { return !flow.sending(); }));
    EXPECT_EQ(s(flow.errorMessageQml()), WalletError::noVault().errorDescription());
}

TEST_F(SendControllerTest, BroadcastRecordsTheSendAndTracksItsReceipt)
{
    context->createVault();
    int calls = 0;
    // The receipt answer is null for the first six polls and a success in block 0x10 on the
    // seventh.
    node.on("eth_getTransactionReceipt", [&calls](const FakeHttpServer::Request& r, const Json&) {
        return testing::rpcResult(r, ++calls < 7 ? Json(nullptr) : Json{{"status", "0x1"}, {"blockNumber", "0x10"}});
    });
    prepareNative(ether, 2 * ether);
    int accepted = 0;
    QObject::connect(&controller, &SendController::passwordUsed, [&accepted] { ++accepted; });
    // The receipt polling moves the fake clock on while the test looks; the record is dated
    // before its first pause, at the time of sending.
    const auto sentAt = context->fakeClock()->wallNow();
    signWith(controller, testing::testPassword);
    ASSERT_TRUE(waitUntil([&] { return settledOn(controller, SendFlow::Sent); })) << s(flow.errorMessageQml());
    EXPECT_EQ(accepted, 1);
    ASSERT_EQ(context->history.size(), 1u);
    const TransactionRecord& record = context->history.front();
    // The sent stage shows the record's hash: 0x plus 64 hex digits, 66 characters in all.
    EXPECT_EQ(s(flow.sentResultQml()), record.hash);
    EXPECT_EQ(record.hash.size(), 66u);
    EXPECT_EQ(record.tokenSymbol, "ETH");
    EXPECT_EQ(record.tokenDecimals, 18);
    // The amount is stored as decimal wei text, 1 ETH being 10^18.
    EXPECT_EQ(record.amountUnits, "1000000000000000000");
    EXPECT_EQ(record.recipient, checksummed);
    EXPECT_EQ(record.network, EvmNetwork::ethereum);
    EXPECT_EQ(record.date, sentAt);
    EXPECT_EQ(s(flow.explorerURL()), "https://etherscan.io/tx/" + record.hash);

    // Once the receipt is in, the tracker updates the record once and triggers a single refresh.
    ASSERT_TRUE(waitUntil([&] { return context->refreshCount == 1; }));
    ASSERT_EQ(context->updates.size(), 1u);
    EXPECT_EQ(context->updates[0].first, record.hash);
    EXPECT_EQ(context->history.front().status, TransactionRecord::Status::confirmed);
    EXPECT_EQ(receiptRequests(), 7u); // none after the receipt
    // Every pause between polls on the fake clock lasts 3 s.
    for (auto pause : context->fakeClock()->sleeps()) EXPECT_EQ(pause, std::chrono::steady_clock::duration(3s));
}

TEST_F(SendControllerTest, RevertedTransferIsMarkedFailed)
{
    context->createVault();
    // A receipt with status 0x0 marks the record failed.
    node.result("eth_getTransactionReceipt", Json{{"status", "0x0"}});
    prepareNative(ether, 2 * ether);
    signWith(controller, testing::testPassword);
    ASSERT_TRUE(waitUntil([&] { return context->refreshCount == 1; }));
    EXPECT_EQ(context->history.front().status, TransactionRecord::Status::failed);
}

TEST_F(SendControllerTest, NoReceiptWithinFiveMinutesLeavesThePendingRecord)
{
    context->createVault();
    prepareNative(ether, 2 * ether);
    signWith(controller, testing::testPassword);
    // With receipts always null, tracking stops at its time limit, sends no update, leaves the
    // record pending and still refreshes once.
    ASSERT_TRUE(waitUntil([&] { return context->refreshCount == 1; }));
    EXPECT_TRUE(context->updates.empty());
    EXPECT_EQ(context->history.front().status, TransactionRecord::Status::pending);
    EXPECT_EQ(receiptRequests(), 100u); // one at once, then every 3 s until 300 s have passed
}

TEST_F(SendControllerTest, ClosingTheSheetDoesNotStopTheSendOrItsTracking)
{
    context->createVault();
    node.result("eth_getTransactionReceipt", Json{{"status", "0x1"}});
    prepareNative(ether, 2 * ether);
    {
        // A second sheet on the same context, prepared the same way, which is destroyed as soon as
        // it has started signing.
        SendController sheet;
        sheet.setContext(context);
        // The same asset as the fixture's own prepared transfer.
        sheet.setAssetIndex(controller.assetIndex());
        sheet.flow()->setRecipient(lowerCase);
        sheet.flow()->setAmountInput("1");
        sheet.estimate();
        ASSERT_TRUE(waitUntil([&] { return settledOn(sheet, SendFlow::Confirm); }));
        signWith(sheet, testing::testPassword);
    } // closed while signing
    // The context still gets the record, and its confirmed status, after the sheet is gone.
    ASSERT_TRUE(waitUntil([&] { return context->refreshCount == 1; }));
    ASSERT_EQ(context->history.size(), 1u);
    EXPECT_EQ(context->history.front().status, TransactionRecord::Status::confirmed);
}

// The broadcast may have reached the custom endpoint (a gateway's 504) and a look-up does not
// find it: the sheet names it whole, records it pending under its hash and follows it, and
// nothing on the sheet signs it, or another nonce, again.
TEST_F(SendControllerTest, ABroadcastWithoutAnAnswerIsRecordedPendingAndCannotBeSignedAgain)
{
    context->createVault();
    // A 504 from the broadcast leaves it unknown whether the transaction went out.
    node.on("eth_sendRawTransaction",
            [](const FakeHttpServer::Request&, const Json&) { return FakeHttpServer::Reply{.status = 504}; });
    // A look-up by hash that finds nothing gives the reason notKnownYet.
    node.result("eth_getTransactionByHash", nullptr);
    // The receipt is held until the test has read the pending record: the tracking starts the
    // moment the outcome is known and could otherwise confirm it first.
    receipts.hold();
    // Each receipt poll blocks on the gate until receipts.open() is called.
    node.on("eth_getTransactionReceipt", [this](const FakeHttpServer::Request& r, const Json&) {
        receipts.pass();
        return testing::rpcResult(r, Json{{"status", "0x1"}});
    });
    prepareNative(ether, 2 * ether);
    int accepted = 0;
    QObject::connect(&controller, &SendController::passwordUsed, [&accepted] { ++accepted; });
    signWith(controller, testing::testPassword);
    ASSERT_TRUE(waitUntil([&] { return !flow.sending(); }));
    // Unknown is a stage of its own, apart from Sent and Confirm.
    ASSERT_TRUE(settledOn(controller, SendFlow::Unknown)) << s(flow.errorMessageQml());

    const std::string hash = s(flow.unknownIdentifier());
    ASSERT_EQ(hash.size(), 66u);
    // The look-up asks for exactly the signed transaction's hash.
    EXPECT_EQ(node.paramsOf("eth_getTransactionByHash").front(), Json::array({hash}));
    // Lost, and the network does not know it yet.
    EXPECT_EQ(s(flow.unknownOutcome()),
              SendOutcomeUnknown("transaction " + hash, hash, SendOutcomeUnknown::Reason::notKnownYet).what());
    EXPECT_EQ(s(flow.explorerURL()), "https://etherscan.io/tx/" + hash);
    EXPECT_EQ(s(controller.shownNetwork()), "ethereum");
    EXPECT_TRUE(controller.escapeCloses());
    // The password was accepted, since the transaction was signed.
    EXPECT_EQ(accepted, 1);
    ASSERT_EQ(context->history.size(), 1u);
    EXPECT_EQ(context->history.front().hash, hash);
    EXPECT_EQ(context->history.front().status, TransactionRecord::Status::pending);

    // Locked: no way back to the confirmation or the form, and no second signature.
    const std::size_t broadcasts = node.paramsOf("eth_sendRawTransaction").size();
    EXPECT_FALSE(controller.prepared());
    controller.backFromConfirm();
    signWith(controller, testing::testPassword);
    controller.estimate();
    QCoreApplication::processEvents();
    EXPECT_TRUE(settledOn(controller, SendFlow::Unknown));
    // None of these calls has any effect: the stage stays Unknown, no second raw transaction is
    // sent, and the nonce was asked for only once, by the first preparation.
    EXPECT_EQ(node.paramsOf("eth_sendRawTransaction").size(), broadcasts);
    EXPECT_EQ(node.paramsOf("eth_getTransactionCount").size(), 1u);

    // The tracking follows it under its hash.
    receipts.open();
    ASSERT_TRUE(waitUntil([&] { return context->refreshCount == 1; }));
    EXPECT_EQ(context->history.front().status, TransactionRecord::Status::confirmed);
}

TEST(SendTexts, ConfirmationRows)
{
    using TransactionService::PreparedTransfer;
    // Builds a PreparedTransfer in which only the asset, network, amount, gas limit, max fee and
    // L1 fee vary; every other field is fixed.
    auto transfer = [](Asset asset, EvmNetwork network, BigUInt amount, BigUInt gasLimit, BigUInt maxFee, BigUInt l1) {
        PreparedTransfer t{
            asset, network, testing::evmTestAddress, checksummed, amount, checksummed, 0, {}, 0, gasLimit, maxFee,
            0,     l1};
        return t;
    };
    struct Case {
        std::string name;
        PreparedTransfer transfer;
        std::string amount, network, maxGas, total;
    };
    // Max gas is the gas limit times the max fee, cut (not rounded) to eight decimals: 21000 ×
    // 123,456,789 wei is 0.000002592592569 ETH, shown as 0.00000259, and 1 × 9,999,999,990 wei is
    // just under 10^-8 POL, shown as 0. An L1 fee is added and noted: 0.0005292 + 0.0001 =
    // 0.0006292 ETH. For a token, the gas is in ETH (60000 × 21 gwei = 0.00126) and the total
    // names both units instead of adding them.
    const std::vector<Case> cases{
        {"native without L1 fee", transfer(Asset::native(), EvmNetwork::ethereum, ether, 25200, 21 * gwei, 0), "1 ETH",
         "Ethereum (chain 1)", "0.0005292 ETH", "\u2264 1.0005292 ETH (amount + max gas)"},
        {"gas below 1e-8 is cut to 0", transfer(Asset::native(), EvmNetwork::polygon, 5, 1, BigUInt(9'999'999'990), 0),
         "0.000000000000000005 POL", "Polygon (chain 137)", "0 POL", "\u2264 0 POL (amount + max gas)"},
        {"digits past eight are cut", transfer(Asset::native(), EvmNetwork::ethereum, 0, 21000, 123'456'789, 0),
         "0 ETH", "Ethereum (chain 1)", "0.00000259 ETH", "\u2264 0.00000259 ETH (amount + max gas)"},
        {"L1 data fee", transfer(Asset::native(), EvmNetwork::optimism, ether / 2, 25200, 21 * gwei, 100'000 * gwei),
         "0.5 ETH", "OP Mainnet (chain 10)", "0.0006292 ETH (incl. L1 data fee)",
         "\u2264 0.5006292 ETH (amount + max gas)"},
        {"token", transfer(Asset::token(Token::usdc()), EvmNetwork::ethereum, 1'500'001, 60000, 21 * gwei, 0),
         "1.500001 USDC", "Ethereum (chain 1)", "0.00126 ETH", "1.500001 USDC + gas in ETH"},
    };
    // Each helper is static and works from the transfer alone, with no controller or node
    // involved.
    for (const Case& c : cases) {
        EXPECT_EQ(s(SendController::amountText(c.transfer)), c.amount) << c.name;
        EXPECT_EQ(s(SendController::networkText(c.transfer)), c.network) << c.name;
        EXPECT_EQ(s(SendController::maxGasText(c.transfer)), c.maxGas) << c.name;
        EXPECT_EQ(s(SendController::totalText(c.transfer)), c.total) << c.name;
    }
}

} // namespace
} // namespace tarnwell
