/*
 * Drives the Solana send screen's controller and its QML view against a scripted JSON-RPC node.
 * The tests cover form validation, estimates, confirmation texts, sending, network switches, and
 * the balance and price lines. The fixture answers the same methods on "/mainnet" and "/devnet",
 * builds a SolanaService from the test phrase and installs it as the app state's sol::Network
 * service, so each SolanaScreenController reaches the fake node only through the state. Controller
 * tests set the state, type into the controller's SendFlow, then await estimateAsync and
 * broadcastAsync; view tests load "SolanaView" and act on named items. Call counts on the node
 * prove what was or was not sent.
 */
#include "App/Screens/Chains/ChainScreenFixture.h"
#include "App/Screens/Solana/SolanaScreenController.h"
#include "App/Support/PriceAnswer.h"
#include "App/Support/TypedField.h"
#include "fakes/FakeSolanaRpc.h"
#include "fakes/Gate.h"
#include "fakes/SolanaFixtures.h"

#include <QThreadPool>

using namespace tarnwell;
using namespace tarnwell::testing;
using nlohmann::json;

namespace {

// The fixture's valid recipient address, used both as typed input and as the expected trimmed
// value of a prepared send.
std::string recipient() { return solanaFixtures()["transactions"]["recipient"].get<std::string>(); }

// Fixture that puts a scripted Solana node behind the app state that every test reaches.
class SolanaScreen : public ChainScreenTest {
protected:
    using json = nlohmann::json; // the type, not the fixture's reply maker
    // Scripts the node before the service is built, then registers the configured service before
    // makeState, so the state handed to each controller already reads balances and estimates from
    // this node.
    SolanaScreen()
    {
        // Both networks get identical answers, so a switch to mainnet still finds a working node;
        // "/fallback" is only given to the service, not scripted.
        for (const char* path : {"/mainnet", "/devnet"}) {
            node.result(path, "getLatestBlockhash",
                        FakeSolanaRpc::withContext({{"blockhash", solanaFixtures()["transactions"]["blockhash"]},
                                                    {"lastValidBlockHeight", 9}}));
            // A null account value is the answer under which the USDC estimate test expects a
            // token-account warning.
            node.result(path, "getAccountInfo", FakeSolanaRpc::withContext(nullptr));
            // The rent figure served in lamports; the USDC fee text 0.002044 SOL is consistent
            // with it plus the 0.000005 SOL of a plain SOL send (2044280 lamports cut to six
            // fraction digits).
            node.result(path, "getMinimumBalanceForRentExemption", 2039280);
            node.acceptSends(path);
            // 1,234,567,891 lamports, later shown as "1.234567 SOL" because the text is cut, not
            // rounded.
            node.result(path, "getBalance", FakeSolanaRpc::withContext(1'234'567'891));
            // 1,500,000 units at 6 decimals, shown as "1.5".
            node.result(
                path, "getTokenAccountBalance",
                FakeSolanaRpc::withContext({{"amount", "1500000"}, {"decimals", 6}, {"uiAmountString", "1.5"}}));
        }
        solana = std::make_shared<SolanaService>(
            defaultHttpClient(), prefs,
            SolanaService::Endpoints{node.url("/mainnet"), node.url("/fallback"), node.url("/devnet")});
        // Configured from the test phrase before it reaches the state, so the service has a wallet
        // to work with.
        solana->configure(testPhrase);
        AppServices services;
        services.service<sol::Network>() = solana;
        makeState(std::move(services));
    }

    // Counts the recorded requests to the node that used the given method, e.g. zero
    // "sendTransaction" calls after a refused password.
    std::size_t calls(const std::string& method) const
    {
        std::size_t n = 0;
        for (const auto& call : node.calls()) n += call.method == method;
        return n;
    }

    FakeSolanaRpc node;
    std::shared_ptr<SolanaService> solana;
};

} // namespace

// Validation runs on each change of the flow's fields, with no estimate: the recipient exactly as
// typed, and the amount for the chosen asset.
TEST_F(SolanaScreen, AddressAndAmountAreCheckedAsTyped)
{
    SolanaScreenController c;
    c.setAppState(state.get());
    // USDC is the chosen asset on a fresh controller, so the amount limit starts at six fraction
    // digits.
    EXPECT_TRUE(c.sendToken());
    EXPECT_FALSE(c.recipientInvalid()); // empty: no label
    EXPECT_FALSE(c.formValid());

    const QString valid = QString::fromStdString(recipient());
    struct Case {
        QString recipient;
        bool invalid;
    } cases[] = {
        {valid, false},
        {valid + " ", true}, // a blank is no Base58 character: checked as typed
        {" " + valid + "\n", true},
        {"\t\n", true},
        {valid.left(31), true},                    // too short
        {valid + "1", true},                       // too long or not 32 bytes
        {QString(valid).replace(3, 1, "0"), true}, // outside the alphabet
        {QString(44, '1'), true},                  // decodes to more than 32 bytes
    };
    for (const auto& item : cases) {
        c.flow()->setRecipient(item.recipient);
        EXPECT_EQ(c.recipientInvalid(), item.invalid) << item.recipient.toStdString();
    }

    c.flow()->setRecipient(valid);
    // Amounts trim blanks and read a comma as the decimal point (" 2,5 " passes), while zero,
    // empty, non-numeric and seven-digit USDC amounts fail.
    const std::pair<const char*, bool> amounts[] = {{"1.5", true},  {"0", false},         {"", false},
                                                    {"abc", false}, {"0.0000001", false}, {" 2,5 ", true}};
    for (const auto& [amount, ok] : amounts) {
        c.flow()->setAmountInput(amount);
        EXPECT_EQ(c.formValid(), ok) << amount;
    }
    // Nine fraction digits are fine for SOL, not for USDC.
    c.flow()->setAmountInput("0.000000001");
    EXPECT_FALSE(c.formValid());
    // Switching to SOL revalidates the same input under nine fraction digits.
    c.setSendToken(false);
    EXPECT_TRUE(c.formValid());
}

// Estimates both assets against the scripted node: a USDC send must also pay for a recipient token
// account, while a SOL send pays only the base fee.
TEST_F(SolanaScreen, EstimatePricesTheSendAndWarnsAboutTheTokenAccount)
{
    SolanaScreenController c;
    c.setAppState(state.get());
    // The form would mark these blanks as invalid, but the estimate builds from the trimmed text.
    c.flow()->setRecipient(QString::fromStdString(" " + recipient() + "\n"));
    c.flow()->setAmountInput("2.5");
    await(c.estimateAsync()); // the estimate trims the recipient
    ASSERT_TRUE(c.prepared());
    EXPECT_EQ(c.prepared()->recipient, recipient());
    // 2.5 at USDC's six decimals gives 2,500,000 units.
    EXPECT_EQ(c.prepared()->amountUnits, 2'500'000u);
    const Confirmation usdc = c.confirmation().value_or(Confirmation());
    EXPECT_EQ(usdc.amount, "2.5 USDC");
    EXPECT_EQ(usdc.fee, "0.002044 SOL");
    EXPECT_EQ(usdc.network, "Solana Devnet");
    EXPECT_TRUE(c.createsTokenAccount());

    // A second estimate on the same controller replaces the prepared send and its confirmation.
    c.setSendToken(false);
    await(c.estimateAsync());
    const Confirmation sol = c.confirmation().value_or(Confirmation());
    EXPECT_EQ(sol.amount, "2.5 SOL");
    EXPECT_EQ(sol.fee, "0.000005 SOL");
    EXPECT_FALSE(c.createsTokenAccount());
    // No message is left over from the USDC estimate.
    EXPECT_FALSE(c.flow()->errorMessage());
}

// The confirmation names what will be sent to the last lamport, not the balances' cut.
TEST_F(SolanaScreen, ConfirmationShowsEveryDigitOfASOLAmount)
{
    SolanaScreenController c;
    c.setAppState(state.get());
    c.setSendToken(false);
    c.flow()->setRecipient(QString::fromStdString(recipient()));
    // Each amount is shown with all nine lamport digits, down to 0.000000001, the smallest SOL
    // amount.
    const std::pair<const char*, const char*> cases[] = {
        {"0.0000001", "0.0000001 SOL"}, {"0.000000001", "0.000000001 SOL"}, {"1.234567891", "1.234567891 SOL"}};
    for (const auto& [typed, shown] : cases) {
        c.flow()->setAmountInput(typed);
        await(c.estimateAsync());
        ASSERT_TRUE(c.prepared()) << typed;
        EXPECT_EQ(c.confirmation()->amount, QString::fromLatin1(shown));
        // Returns to the form so the next amount gets its own estimate.
        c.backFromConfirm();
    }
}

// A prepared send belongs to the network it was estimated on; a switch must drop it but keep the
// typed text.
TEST_F(SolanaScreen, ANetworkSwitchDropsThePreparedSend)
{
    SolanaScreenController c;
    c.setAppState(state.get());
    c.flow()->setRecipient(QString::fromStdString(recipient()));
    c.flow()->setAmountInput("2");
    await(c.estimateAsync());
    ASSERT_TRUE(c.prepared());
    // switchTo is awaited so the controller has seen the change before the checks.
    await(state->chain<sol::Network>().switchTo(sol::Network::mainnet));
    EXPECT_FALSE(c.prepared());
    EXPECT_FALSE(c.confirmation().has_value());
    EXPECT_EQ(c.flow()->amountInput(), "2");
}

// Sending to oneself is refused while typing, not after the password has been given.
TEST_F(SolanaScreen, TheWalletsOwnAddressIsRefusedInTheForm)
{
    SolanaScreenController c;
    c.setAppState(state.get());
    // Unlocking derives the keys from the test phrase; the address is published later, so the test
    // polls for it.
    state->didUnlock(KeyManager::derive(testPhrase));
    ASSERT_TRUE(waitUntil([&] { return state->chain<sol::Network>().address().has_value(); }));
    const QString own = QString::fromStdString(*state->chain<sol::Network>().address());
    c.flow()->setAmountInput("1");
    // The wallet's own address is valid Base58, so it is flagged as own rather than invalid, and
    // it still blocks the form.
    c.flow()->setRecipient(own);
    EXPECT_TRUE(c.recipientIsOwn());
    EXPECT_FALSE(c.recipientInvalid());
    EXPECT_FALSE(c.formValid());
    // With a blank around it, it is no address at all: one line says so, not both.
    for (const QString& typed : {own + "\n", " " + own}) {
        c.flow()->setRecipient(typed);
        EXPECT_FALSE(c.recipientIsOwn()) << typed.toStdString();
        EXPECT_TRUE(c.recipientInvalid());
        EXPECT_FALSE(c.formValid());
    }
    c.flow()->setRecipient(QString::fromStdString(recipient()));
    EXPECT_FALSE(c.recipientIsOwn());
    EXPECT_TRUE(c.formValid());
    // Locks and waits for the global thread pool so no background work from the unlock outlives
    // the fixture.
    state->lock();
    QThreadPool::globalInstance()->waitForDone();
}

// A malformed address only fails at the estimate; the failure must keep the typed fields and show
// a message until the form is left.
TEST_F(SolanaScreen, FailedEstimateKeepsTheForm)
{
    SolanaScreenController c;
    c.setAppState(state.get());
    c.flow()->setRecipient("not-an-address-but-long-enough-to-try");
    c.flow()->setAmountInput("1");
    await(c.estimateAsync());
    EXPECT_FALSE(c.prepared());
    ASSERT_TRUE(c.flow()->errorMessage());
    EXPECT_FALSE(c.flow()->errorMessage()->isEmpty());
    EXPECT_EQ(c.flow()->amountInput(), "1");
    // Leaving the form clears the message.
    c.backFromForm();
    EXPECT_FALSE(c.flow()->errorMessage());
}

TEST_F(SolanaScreen, WrongPasswordKeepsTheConfirmationAndSendsNothing)
{
    SolanaScreenController c;
    c.setAppState(state.get());
    c.flow()->setRecipient(QString::fromStdString(recipient()));
    c.flow()->setAmountInput("0.5");
    c.setSendToken(false);
    await(c.estimateAsync());
    ASSERT_TRUE(c.prepared());
    int sent = 0;
    // passwordUsed fires only for an accepted password, so the counter must stay at zero here.
    QObject::connect(&c, &ChainScreenController::passwordUsed, [&] { ++sent; });
    await(c.broadcastAsync(SecureString("wrong password")));
    ASSERT_TRUE(c.flow()->errorMessage());
    EXPECT_EQ(*c.flow()->errorMessage(), "Incorrect password.");
    EXPECT_FALSE(c.flow()->sending());
    EXPECT_TRUE(c.prepared());
    EXPECT_FALSE(c.flow()->sentResult());
    EXPECT_EQ(sent, 0);
    // The node never saw a send.
    EXPECT_EQ(calls("sendTransaction"), 0u);
}

// Checks the order: the signature appears while the send is still busy and before balances are
// loaded, and the refresh fills them afterwards.
TEST_F(SolanaScreen, SendShowsTheSignatureThenRefreshes)
{
    SolanaScreenController c;
    c.setAppState(state.get());
    c.flow()->setRecipient(QString::fromStdString(recipient()));
    c.flow()->setAmountInput("0.5");
    c.setSendToken(false);
    await(c.estimateAsync());
    int sent = 0;
    QObject::connect(&c, &ChainScreenController::passwordUsed, [&] { ++sent; });
    bool signatureBeforeRefresh = false;
    // Fires when the signature is set; at that moment sending must still be true and the balances
    // still empty.
    QObject::connect(c.flow(), &SendFlow::sentResultChanged, [&] {
        if (c.flow()->sentResult() && c.flow()->sending() && !state->chain<sol::Network>().balances())
            signatureBeforeRefresh = true;
    });
    await(c.broadcastAsync(SecureString(screenPassword)));
    EXPECT_EQ(sent, 1);
    ASSERT_TRUE(c.flow()->sentResult());
    EXPECT_GE(c.flow()->sentResult()->size(), 80); // Base58 of 64 bytes
    EXPECT_TRUE(signatureBeforeRefresh);
    EXPECT_FALSE(c.flow()->sending());
    ASSERT_TRUE(state->chain<sol::Network>().balances());
    // The refresh after the send read the node's scripted balance.
    EXPECT_EQ(state->chain<sol::Network>().balances()->lamports, 1'234'567'891u);
    // The cluster in the link is devnet, the network the send went to.
    EXPECT_EQ(c.flow()->explorerURL().toStdString(),
              "https://explorer.solana.com/tx/" + c.flow()->sentResult()->toStdString() + "?cluster=devnet");

    // sentDone resets the flow for a new send but leaves the chosen asset.
    c.sentDone();
    EXPECT_FALSE(c.flow()->sentResult());
    EXPECT_FALSE(c.prepared());
    EXPECT_TRUE(c.flow()->recipient().isEmpty());
    EXPECT_TRUE(c.flow()->amountInput().isEmpty());
    EXPECT_FALSE(c.sendToken()); // the asset choice stays
}

// The send went to devnet: its sent view says so after a switch to the main network.
TEST_F(SolanaScreen, TheSentViewKeepsTheNetworkTheSendWentTo)
{
    // Shared with the server's thread, and let through however the test ends.
    auto gate = std::make_shared<Gate>();
    // Opens the gate on scope exit, even after a failed assertion, so the node's thread is never
    // left waiting in pass().
    struct Opener {
        std::shared_ptr<Gate> gate;
        ~Opener() { gate->open(); }
    } opener{gate};
    Gate& held = *gate;
    // The devnet send waits in pass() until the test opens the gate, then answers with the
    // signature found in its parameters.
    node.on("/devnet", "sendTransaction", [gate](const json& params, const json& id) {
        gate->pass();
        return FakeSolanaRpc::resultReply(id, FakeSolanaRpc::signatureIn(params));
    });
    SolanaScreenController c;
    c.setAppState(state.get());
    c.setMode(ChainScreenController::Send);
    c.setSendToken(false);
    c.flow()->setRecipient(QString::fromStdString(recipient()));
    c.flow()->setAmountInput("0.5");
    await(c.estimateAsync());
    ASSERT_TRUE(c.prepared());
    // hold is set before the broadcast so the send is caught inside the node.
    held.hold();
    TypedField password(QString::fromLatin1(screenPassword));
    // broadcast takes the password from a typed field and returns without waiting, unlike
    // broadcastAsync.
    c.broadcast(&password);
    // Waiting until the request reaches the node proves the send is in flight before the network
    // changes.
    ASSERT_TRUE(waitUntil([&] { return held.arrived() > 0; }));
    // While a send is in flight, Escape must not close the screen.
    EXPECT_FALSE(c.escapeCloses());
    // The user leaves the confirmation and switches to mainnet while the devnet send is still
    // held.
    c.backFromConfirm();
    await(state->chain<sol::Network>().switchTo(sol::Network::mainnet));
    held.open();
    // Once released, the send finishes, and its result still names devnet.
    ASSERT_TRUE(waitUntil([&] { return !c.flow()->sending(); }));
    ASSERT_TRUE(c.flow()->sentResult());
    // The controller reports the test network of the send, even though the state is now on
    // mainnet.
    EXPECT_TRUE(c.testNetwork());
    EXPECT_EQ(c.flow()->explorerURL().toStdString(),
              "https://explorer.solana.com/tx/" + c.flow()->sentResult()->toStdString() + "?cluster=devnet");
}

// Loads the QML view and walks through the overview, receive, send form and confirmation and back,
// taking screenshots along the way.
TEST_F(SolanaScreen, ScreenShowsEachMode)
{
    ASSERT_TRUE(load("SolanaView"));
    EXPECT_EQ(text("chainTitle"), "Solana");
    EXPECT_EQ(text("chainBadge"), QString::fromUtf8("DEVNET · test"));
    // Before any refresh the balances read zero and no fiat line shows.
    EXPECT_EQ(text("usdcBalance"), "0");
    EXPECT_EQ(text("solBalance"), "0 SOL");
    EXPECT_FALSE(shown("usdcFiat"));
    screenshot("solana-overview-empty.png");

    ASSERT_TRUE(click("receiveButton"));
    EXPECT_EQ(mode(), ChainScreenController::Receive);
    // The published address is not known yet: only "Back".
    EXPECT_FALSE(shown("receiveQR"));
    EXPECT_FALSE(shown("receiveAddress"));
    EXPECT_FALSE(shown("receiveCopy"));
    EXPECT_TRUE(shown("receiveBack"));
    EXPECT_EQ(text("receiveCaption"), "One address for SOL and every SPL token on Solana Devnet.");
    ASSERT_TRUE(click("receiveBack"));

    ASSERT_TRUE(click("sendButton"));
    EXPECT_EQ(mode(), ChainScreenController::Send);
    EXPECT_EQ(text("amountUnit"), "USDC");
    EXPECT_EQ(text("balanceLine"), "Balance: 0 USDC");
    EXPECT_FALSE(enabled("reviewButton"));
    // "0OIl" holds only characters outside the Base58 alphabet, so the form marks it at once.
    setText("recipientField", "0OIl");
    EXPECT_TRUE(shown("recipientInvalid"));
    setText("recipientField", QString::fromStdString(recipient()));
    setText("amountField", "2");
    EXPECT_FALSE(shown("recipientInvalid"));
    EXPECT_TRUE(enabled("reviewButton"));
    screenshot("solana-form.png");

    ASSERT_TRUE(click("reviewButton"));
    // The confirmation items are created only after Review, so the test polls for them by name.
    ASSERT_TRUE(waitUntil([&] { return findNamedUnder<QObject>(window->contentItem(), "confirmFee") != nullptr; }));
    EXPECT_EQ(text("confirmAmount"), "2 USDC");
    EXPECT_EQ(text("confirmFee"), "0.002044 SOL");
    EXPECT_EQ(text("confirmNetwork"), "Solana Devnet");
    EXPECT_TRUE(shown("tokenAccountNote"));
    // The sign button stays disabled until a password is typed.
    EXPECT_FALSE(enabled("signButton"));
    setText("passwordField", screenPassword);
    EXPECT_TRUE(enabled("signButton"));
    screenshot("solana-confirm.png");

    // Back to the form: the typed recipient and amount stay.
    ASSERT_TRUE(click("confirmBack"));
    EXPECT_EQ(text("amountField"), "2");
    ASSERT_TRUE(click("formBack"));
    EXPECT_EQ(mode(), ChainScreenController::Overview);

    // headerDone dismisses the screen, and the window counts dismissals.
    ASSERT_TRUE(click("headerDone"));
    EXPECT_EQ(window->property("dismissals").toInt(), 1);
}

// The balances and the form's line as the screen shows them: USDC to the last digit, SOL cut
// to six fraction digits.
TEST_F(SolanaScreen, BalanceTextsAreTheControllers)
{
    SolanaScreenController c;
    c.setAppState(state.get());
    // Row 0 is USDC and row 1 is SOL; before a refresh both read zero.
    EXPECT_EQ(c.assetRows()[0].amount, "0");
    EXPECT_EQ(c.assetRows()[1].amount, "0 SOL");
    EXPECT_EQ(c.balanceLine(), "Balance: 0 USDC");
    int changes = 0;
    QObject::connect(&c, &SolanaScreenController::changed, [&] { ++changes; });
    // The refresh asks the node for both balances and emits changed on the controller.
    await(state->chain<sol::Network>().refresh());
    EXPECT_GT(changes, 0);
    EXPECT_EQ(c.assetRows()[0].amount, "1.5");
    EXPECT_EQ(state->chain<sol::Network>().balances()->usdcUnits, 1'500'000u);
    EXPECT_EQ(c.assetRows()[1].amount, "1.234567 SOL");
    EXPECT_EQ(state->chain<sol::Network>().balances()->lamports, 1'234'567'891u); // the text is cut, not the balance
    EXPECT_EQ(c.balanceLine(), "Balance: 1.5 USDC");
    c.setSendToken(false);
    // The form's balance line follows the chosen asset.
    EXPECT_EQ(c.balanceLine(), "Balance: 1.234567 SOL");
}

// Each balance's value line: the amount at its coin's price in the chosen currency, none for
// nothing held, with prices off or without a price.
TEST_F(SolanaScreen, ValueLinesAreTheBalancesAtTheirPrices)
{
    SolanaScreenController c;
    c.setAppState(state.get());
    // The price server has no handler yet, so the refresh finds no prices and both fiat lines stay
    // empty.
    await(state->refreshPricesAsync()); // the price API does not answer: no prices
    await(state->chain<sol::Network>().refresh());
    EXPECT_EQ(c.assetRows()[0].fiat, "");
    EXPECT_EQ(c.assetRows()[1].fiat, "");

    // From now on every coin is priced at 150; usdLine computes the expected text from the raw
    // units and decimals.
    prices.on("GET", pricePath, [](const FakeHttpServer::Request&) { return everyCoinAt(150); });
    int changes = 0;
    QObject::connect(&c, &SolanaScreenController::changed, [&] { ++changes; });
    await(state->refreshPricesAsync());
    EXPECT_GT(changes, 0);
    EXPECT_EQ(c.assetRows()[0].fiat, usdLine(1'500'000, 6, "150"));
    EXPECT_EQ(c.assetRows()[1].fiat, usdLine(1'234'567'891, 9, "150"));
    changes = 0;
    // Turning prices off clears the lines and emits changed at once, with nothing awaited.
    state->setPricesEnabled(false);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(c.assetRows()[0].fiat, "");
    EXPECT_EQ(c.assetRows()[1].fiat, "");
}
