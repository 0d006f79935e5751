/*
 * Tests for the Send sheet that load its QML screen in a ScreenHarness and check the visible texts
 * at each step: the form, the confirmation and the sent result. A ScriptedNode on a FakeHttpServer
 * holds scripted results for JSON-RPC methods, and a FakeWalletContext pointed at it supplies
 * fixed balances and a vault. With these, Review and Sign & send run against local answers. Before
 * any texts are read, settledOn waits until the flow rests on a piece with no estimate or send
 * under way. The last test works on harness.state directly to show that history changes land in
 * the central state.
 */
#include "App/Desktop/UrlOpener.h"
#include "App/Screens/Send/SendController.h"
#include "App/Screens/Send/SettledOn.h"
#include "App/Support/FakeWalletContext.h"
#include "App/Support/ScreenFixture.h"
#include "Services/Evm/RpcTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

using testing::FakeHttpServer;
using testing::FakeWalletContext;
using testing::ScreenHarness;
using testing::ScriptedNode;
using testing::settledOn;
using Json = nlohmann::json;

// Converts from UTF-8 so texts with non-ASCII characters, such as the ellipsis in "0x…", compare
// exactly as written.
QString q(const char* text) { return QString::fromUtf8(text); }

// With no context handed in, the form shows a zero USDC balance and no confirmation texts.
TEST(SendView, ShowsTheFormOverTheCentralState)
{
    ScreenHarness harness(testing::sheetOptions);
    ASSERT_TRUE(harness.loadScreen(q("SendView")));
    ASSERT_TRUE(harness.window);
    EXPECT_EQ(harness.window->width(), 460);
    for (const char* text :
         {"Send", "Asset", "Recipient address (0x…)", "Amount", "USDC", "Max", "Balance: 0 USDC", "Cancel", "Review"})
        EXPECT_TRUE(harness.shows(q(text))) << text << "\n" << harness.visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(harness.shows(q("Confirm transaction")));
    // With no recipient or amount entered, Review starts disabled.
    EXPECT_FALSE(harness.find("reviewButton")->isEnabled());
    harness.screenshot(q("send-form.png"));
}

// Walks one send from filled form to confirmation, a failed signing, Back, a second signing that
// succeeds, and the explorer link.
TEST(SendView, VerdictAndConfirmationShow)
{
    ScreenHarness harness(testing::sheetOptions);
    ASSERT_TRUE(harness.loadScreen(q("SendView")));
    auto* controller = harness.controller<SendController>();
    ASSERT_TRUE(controller);
    FakeHttpServer server;
    ScriptedNode node(server);
    node.result("eth_getTransactionCount", "0x7");
    node.result("eth_getBlockByNumber", Json{{"baseFeePerGas", "0x2540be400"}});
    node.result("eth_maxPriorityFeePerGas", "0x3b9aca00");
    node.result("eth_estimateGas", "0x5208");
    node.result("eth_call", "0x5af3107a4000");
    auto context = std::make_shared<FakeWalletContext>();
    context->pointAt(node.url(), EvmNetwork::baseSepolia);
    // Balances are in smallest units: 25'000'000 USDC units show as "Balance: 25 USDC" below, so
    // USDC is displayed with 6 decimals.
    context->setBalances({BigUInt(2) * bigint::pow10(18), {{"USDC", BigUInt(25'000'000)}}});
    controller->setContext(context);

    // The address is all lower case, which raises the no-checksum warning; the confirmation later
    // shows it in mixed-case checksum form.
    controller->flow()->setRecipient(q("0xd8da6bf26964af9d7eed9e03e53415d37aa96045"));
    controller->flow()->setAmountInput(q("12.5"));
    // Lets the QML bindings catch up with the flow before visible texts are read.
    ScreenHarness::settle();
    EXPECT_TRUE(harness.shows(q("Address has no checksum (all one case). Double-check it before sending.")));
    EXPECT_TRUE(harness.shows(q("Balance: 25 USDC")));
    harness.screenshot(q("send-form-filled.png"));

    ASSERT_TRUE(harness.click("reviewButton"));
    // Review starts an estimate, so the wait needs the flow back on Confirm with nothing in
    // progress; on timeout the flow's error text is printed.
    ASSERT_TRUE(testing::waitUntil([&] { return settledOn(*controller, SendFlow::Confirm); }))
        << controller->flow()->errorMessageQml().toStdString();
    ScreenHarness::settle();
    for (const char* text :
         {"Confirm transaction", "Recipient", "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045", "Amount", "12.5 USDC",
          "Network", "Base Sepolia (chain 84532)", "Max gas", "Total", "12.5 USDC + gas in ETH",
          "Enter your vault password to sign.", "Vault password", "Back", "Sign & send"})
        EXPECT_TRUE(harness.shows(q(text))) << text << "\n" << harness.visibleTexts().join(" | ").toStdString();
    // Sign & send stays disabled until a vault password is typed.
    EXPECT_FALSE(harness.find("signButton")->isEnabled());
    harness.screenshot(q("send-confirm.png"));

    // A wrong password keeps the field filled and shows the vault's message in red.
    context->createVault();
    // The password is set straight on the field's text property, as typing would set it.
    harness.find("passwordField")->setProperty("text", q("wrong"));
    ASSERT_TRUE(harness.click("signButton"));
    // A failed signing leaves the flow on Confirm rather than moving to Sent.
    ASSERT_TRUE(testing::waitUntil([&] { return settledOn(*controller, SendFlow::Confirm); }));
    ScreenHarness::settle();
    EXPECT_TRUE(harness.shows(q("Incorrect password.")));
    EXPECT_EQ(harness.find("passwordField")->property("text").toString(), q("wrong"));
    harness.screenshot(q("send-confirm-error.png"));

    ASSERT_TRUE(harness.click("backButton"));
    // Back clears the password, so a later Confirm never starts with an old entry.
    EXPECT_TRUE(harness.find("passwordField")->property("text").toString().isEmpty());
    EXPECT_TRUE(harness.shows(q("Review")));

    // Again, with the right password: the result view, and the link opens the explorer page.
    node.takeBroadcasts();
    // The receipt is scripted before the second attempt, so any receipt query after the broadcast
    // gets a status of 0x1.
    node.result("eth_getTransactionReceipt", Json{{"status", "0x1"}});
    // Review runs the estimate again, so the test waits for Confirm before typing the password.
    ASSERT_TRUE(harness.click("reviewButton"));
    ASSERT_TRUE(testing::waitUntil([&] { return settledOn(*controller, SendFlow::Confirm); }));
    harness.find("passwordField")->setProperty("text", q(testing::testPassword));
    ASSERT_TRUE(harness.click("signButton"));
    ASSERT_TRUE(testing::waitUntil([&] { return settledOn(*controller, SendFlow::Sent); }))
        << controller->flow()->errorMessageQml().toStdString();
    ScreenHarness::settle();
    // After a successful send the password field is emptied.
    EXPECT_TRUE(harness.find("passwordField")->property("text").toString().isEmpty());
    for (const char* text :
         {"Transaction broadcast",
          "Status will update in Activity once the network confirms it (usually a few seconds on Base).",
          "View on the explorer", "Done"})
        EXPECT_TRUE(harness.shows(q(text))) << text << "\n" << harness.visibleTexts().join(" | ").toStdString();
    // The explorer page checked below is the explorer base plus this same sentResultQml text.
    EXPECT_TRUE(harness.shows(controller->flow()->sentResultQml()));
    harness.screenshot(q("send-sent.png"));

    QUrl opened;
    // Replacing the handler records the URL instead of opening a browser; returning true reports
    // the URL as taken.
    UrlOpener::setHandler([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    QQuickItem* link = harness.find("explorerLink");
    ASSERT_TRUE(link);
    // Sends a raw press and release to the window at the link's centre in scene coordinates; the
    // release carries NoButton because no button is still held.
    const auto clickLink = [&] {
        const QPointF at = link->mapToScene(QPointF(link->width() / 2, link->height() / 2));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, harness.window->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(harness.window, &event);
        }
    };
    clickLink();
    const QString page = q("https://sepolia.basescan.org/tx/") + controller->flow()->sentResultQml();
    EXPECT_EQ(opened.toString(), page);
    // When the handler takes the URL, no fallback message shows.
    EXPECT_FALSE(harness.find("explorerMessage")->isVisible());
    // No browser takes it: the person is told, and the link waits on the clipboard.
    UrlOpener::setHandler([](const QUrl&) { return false; });
    clickLink();
    // Clearing the handler after the click keeps the failing handler from reaching later tests.
    UrlOpener::setHandler(nullptr);
    EXPECT_TRUE(harness.find("explorerMessage")->isVisible());
    const QString told = harness.find("explorerMessage")->property("text").toString();
    EXPECT_TRUE(told.contains(q("clipboard"))) << told.toStdString();
    // The fallback puts the full page URL on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page);
    // It speaks of that click alone: the next press in the result ends it.
    ASSERT_TRUE(harness.click("sentHash"));
    EXPECT_FALSE(harness.find("explorerMessage")->isVisible());
    ASSERT_TRUE(harness.click("doneButton"));
    EXPECT_EQ(harness.dismissals(), 1);
    // Done dismisses the sheet and asks the context to refresh; the wait allows that refresh to
    // arrive after the click.
    ASSERT_TRUE(testing::waitUntil([&] { return context->refreshCount == 1; }));
}

// Cancel dismisses the sheet once, even with no context and an empty form.
TEST(SendView, CancelAsksToClose)
{
    ScreenHarness harness(testing::sheetOptions);
    ASSERT_TRUE(harness.loadScreen(q("SendView")));
    ASSERT_TRUE(harness.click("cancelButton"));
    EXPECT_EQ(harness.dismissals(), 1);
}

} // namespace
} // namespace tarnwell

namespace tarnwell {
namespace {

// Works on the harness's central state instead of a fake, so history written there is what the
// screen reads.
TEST(SendView, HistoryChangesReachTheCentralState)
{
    ScreenHarness harness(testing::sheetOptions);
    ASSERT_TRUE(harness.loadScreen(q("SendView")));
    WalletContext& context = *harness.state;
    const auto record = TransactionRecord::make("0x" + std::string(64, 'b'), Asset::native(), "5",
                                                "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045", EvmNetwork::baseSepolia,
                                                TransactionRecord::Status::pending, std::chrono::system_clock::now());
    // Recording a send puts it at the front of the history.
    context.recordSend(record);
    ASSERT_FALSE(harness.state->history().empty());
    EXPECT_EQ(harness.state->history().front().hash, record.hash);
    // Updating by hash changes the stored record's status in place.
    context.updateRecord(record.hash, TransactionRecord::Status::confirmed);
    EXPECT_EQ(harness.state->history().front().status, TransactionRecord::Status::confirmed);
    EXPECT_EQ(context.network(), EvmNetwork::baseSepolia);
    EXPECT_FALSE(context.address().has_value()); // locked: Review does nothing
}

} // namespace
} // namespace tarnwell
