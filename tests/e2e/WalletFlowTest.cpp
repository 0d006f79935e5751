// The wallet as a person meets it: a new wallet with its phrase verified, locking and
// unlocking, a restart, an imported wallet on a local EVM node reached through the custom
// endpoint, receiving, sending the native coin and a token, the phrase revealed and the
// wallet deleted.

#include "e2e/E2eFixture.h"

#include "Chains/Ethereum/Asset.h"
#include "Chains/Ethereum/Token.h"
#include "Chains/Ethereum/TransactionRecord.h"
#include "Utils/BigUInt.h"
#include "Utils/HexQuantity.h"
#include "interop/evm/AnvilNode.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>

namespace tarnwell::testing {
namespace {

// Typed into the send form as the recipient; the checks against the node's answers compare it
// through lower, so letter case does not decide them.
constexpr const char* friendAddress = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";

// Each byte goes through unsigned char because std::tolower on a negative char is undefined; the
// copy taken by value is lowered and returned.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The send form's entry for an asset of Base Sepolia ("USDC — USD Coin").
QString assetEntry(const std::string& symbol)
{
    // With no asset of that symbol the bare symbol is returned, which choose then has to find as
    // an entry of its own.
    for (const Asset& asset : Asset::available(EvmNetwork::baseSepolia))
        if (asset.symbol(EvmNetwork::baseSepolia) == symbol)
            return QString::fromStdString(symbol + " \u2014 " + asset.name(EvmNetwork::baseSepolia));
    return QString::fromStdString(symbol);
}

// Adds to E2eTest a reader of the phrase screen, a wait for confirmed records and a send helper
// that checks the review before signing.
class WalletFlowTest : public E2eTest {
protected:
    // The words of the phrase screen, by their numbers.
    static QStringList phraseWords(WalletWindow& app)
    {
        const QStringList texts = app.textsUnder(QStringLiteral("mnemonicStep"));
        QStringList words;
        static const QRegularExpression number(QStringLiteral("^(\\d+)\\.$"));
        // Reads shown texts in order, taking the text after each "N." label; a label counts only
        // if N is one more than the words so far, so "1.", "apple", "2.", "bridge" gives apple and
        // bridge, and a repeated or out-of-order label is passed over. The bound i + 1 keeps a
        // last label from reading past the end.
        for (int i = 0; i + 1 < texts.size(); ++i)
            if (const auto match = number.match(texts[i]);
                match.hasMatch() && match.captured(1).toInt() == words.size() + 1)
                words << texts[i + 1];
        return words;
    }

    // Polls the app's history for a record with this hash marked confirmed; the ASSERT returns
    // only from this helper, so after a timeout the caller goes on, with the hash in the message.
    void waitForConfirmed(WalletWindow& app, const std::string& hash)
    {
        ASSERT_TRUE(waitUntil([&] {
            const auto& history = app.state().history();
            return std::any_of(history.begin(), history.end(), [&](const TransactionRecord& r) {
                return r.hash == hash && r.status == TransactionRecord::Status::confirmed;
            });
        })) << hash;
    }

    // Fills the send form, checks the review against what was asked, signs; returns the hash.
    std::string sendThroughTheForm(WalletWindow& app, const QString& asset, const QString& amount,
                                   const QString& expectedAmountLine)
    {
        // EXPECT and not ASSERT throughout, since gtest's fatal assertions cannot be used in a
        // function that returns a value; a failed step lets the later ones fail in turn.
        app.click(QStringLiteral("sendButton"));
        EXPECT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("sendForm")); }));
        // The picker's entries carry the asset's name as well, so the entry text comes from
        // assetEntry.
        app.choose(QStringLiteral("assetPicker"), assetEntry(asset.toStdString()));
        app.type(QStringLiteral("recipientField"), QString::fromLatin1(friendAddress));
        app.type(QStringLiteral("amountField"), amount);
        app.screenshot(QStringLiteral("send-form-") + asset);
        app.click(QStringLiteral("reviewButton"));
        EXPECT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("sendConfirm")); }))
            << app.text(QStringLiteral("sendFormError")).toStdString();
        EXPECT_EQ(app.text(QStringLiteral("confirmRecipient")), QString::fromLatin1(friendAddress));
        EXPECT_EQ(app.text(QStringLiteral("confirmAmount")), expectedAmountLine);
        EXPECT_EQ(app.text(QStringLiteral("confirmNetwork")), QStringLiteral("Base Sepolia (chain 84532)"));
        app.type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
        app.screenshot(QStringLiteral("send-review-") + asset);
        app.click(QStringLiteral("signButton"));
        EXPECT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("sendResult")); }))
            << app.text(QStringLiteral("sendConfirmError")).toStdString();
        // Read before the sheet closes: afterwards text would return the "<not shown: ...>"
        // placeholder instead of the hash.
        const std::string hash = app.text(QStringLiteral("sentHash")).toStdString();
        app.screenshot(QStringLiteral("send-result-") + asset);
        closeSheet(app);
        return hash;
    }
};

TEST_F(WalletFlowTest, NewWalletVerifiedLockedUnlockedAndAfterARestart)
{
    // Declared outside the block so the address outlives the first window, destroyed at the
    // block's end, and can be compared after the restart.
    std::string address;
    {
        auto app = start();
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("welcomeStep")); }));
        app->click(QStringLiteral("createButton"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("passwordStep")); }));
        app->screenshot(QStringLiteral("onboarding-password"));
        app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
        app->type(QStringLiteral("confirmField"), QString::fromLatin1(e2ePassword));
        app->click(QStringLiteral("passwordContinue"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("mnemonicStep")); }));
        // Taken from the screen before moving on, since the verification step asks for some of
        // these words.
        const QStringList words = phraseWords(*app);
        // A fresh phrase is a secret even here: no picture of it and no failure text with it.
        ASSERT_EQ(words.size(), 12);
        app->click(QStringLiteral("mnemonicVerify"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("verifyStep")); }));

        // The screen asks for some words by number; a wrong word first, then the right ones.
        static const QRegularExpression asked(QStringLiteral("^Word #(\\d+)$"));
        QList<int> numbers;
        for (const QString& text : app->textsUnder(QStringLiteral("verifyStep")))
            if (const auto match = asked.match(text); match.hasMatch()) numbers << match.captured(1).toInt();
        // With no labels found the checks below would prove nothing, so an empty list stops the
        // test.
        ASSERT_FALSE(numbers.isEmpty());
        for (int i = 0; i < numbers.size(); ++i)
            app->type(QStringLiteral("verifyField%1").arg(i), i == 0 ? QStringLiteral("zoo") : words[numbers[i] - 1]);
        app->click(QStringLiteral("verifyConfirm"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("errorText")); }));
        EXPECT_TRUE(app->shows(QStringLiteral("verifyStep")));
        app->screenshot(QStringLiteral("onboarding-verify-wrong"));
        // type clears each field first, so retyping every field replaces "zoo" outright.
        for (int i = 0; i < numbers.size(); ++i)
            app->type(QStringLiteral("verifyField%1").arg(i), words[numbers[i] - 1]);
        app->click(QStringLiteral("verifyConfirm"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("homeView")); }));
        EXPECT_TRUE(std::filesystem::exists(dataFolder / "vault.json"));
        ASSERT_TRUE(app->state().address());
        address = *app->state().address();
        // Only the first six characters, the 0x and four hex digits, are compared, as the home
        // screen shows the address shortened.
        EXPECT_TRUE(app->text(QStringLiteral("shortAddress")).startsWith(QString::fromStdString(address.substr(0, 6))));
        app->screenshot(QStringLiteral("home-new-wallet"));

        app->click(QStringLiteral("lockButton"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("unlockView")); }));
        // Locking drops the address from the state, not just from the screen.
        EXPECT_FALSE(app->state().address());
        app->screenshot(QStringLiteral("locked"));

        app->type(QStringLiteral("passwordField"), QStringLiteral("not the password"));
        app->click(QStringLiteral("unlockButton"));
        ASSERT_TRUE(
            waitUntil([&] { return app->text(QStringLiteral("errorText")) == QStringLiteral("Incorrect password."); }));
        EXPECT_TRUE(app->shows(QStringLiteral("unlockView")));
        app->screenshot(QStringLiteral("unlock-wrong-password"));
        unlock(*app);
        EXPECT_EQ(app->state().address(), address);
    } // quit

    // A second start on the same data folder must go to the unlock view, not the welcome step, and
    // unlock to the same address.
    auto again = start();
    ASSERT_TRUE(waitUntil([&] { return again->shows(QStringLiteral("unlockView")); }));
    again->screenshot(QStringLiteral("restart-locked"));
    unlock(*again);
    EXPECT_EQ(again->state().address(), address);
}

TEST_F(WalletFlowTest, ImportedWalletReceivesSendsRevealsAndIsDeleted)
{
    AnvilNode& node = evmNode();
    presetEndpoints(closedLocalPort); // until the person types the node's address
    auto app = start();
    importWallet(*app);
    // The imported phrase must lead to the fixture's known address.
    EXPECT_EQ(app->state().address(), std::string(e2eAddress));

    // The custom endpoint, typed into the settings sheet, brings the balances.
    openSettings(*app);
    app->type(QStringLiteral("rpcField"), QString::fromStdString(node.url()));
    app->screenshot(QStringLiteral("settings-endpoint"));
    // Saved before the sheet closes; the balances are awaited only afterwards, as they come
    // through the typed endpoint.
    app->click(QStringLiteral("saveButton"));
    closeSheet(*app);
    waitForBalances(*app);
    EXPECT_EQ(app->text(QStringLiteral("amount_USDC")), QStringLiteral("1000"));
    EXPECT_EQ(app->text(QStringLiteral("nativeAmount")), QStringLiteral("100 ETH"));
    app->screenshot(QStringLiteral("home-balances"));

    // Receive: the address as text and as a QR code that reads back to it.
    app->click(QStringLiteral("receiveButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("qrCode")); }));
    EXPECT_EQ(app->text(QStringLiteral("addressText")), QString::fromLatin1(e2eAddress));
    // The QR code is read back from a picture of the item, so a code that draws but decodes to
    // another text fails.
    EXPECT_EQ(app->readQR(app->find(QStringLiteral("qrCode"))), std::string(e2eAddress));
    app->screenshot(QStringLiteral("receive"));
    closeSheet(*app);

    // A native send: the node holds exactly the reviewed value for the reviewed recipient.
    const std::string nativeHash =
        sendThroughTheForm(*app, QStringLiteral("ETH"), QStringLiteral("0.0123"), QStringLiteral("0.0123 ETH"));
    waitForConfirmed(*app, nativeHash);
    const auto nativeTx = node.call("eth_getTransactionByHash", {nativeHash});
    EXPECT_EQ(lower(nativeTx["to"]), lower(friendAddress));
    EXPECT_EQ(nativeTx["value"], Hex::quantity(BigUInt(123) * bigint::pow10(14)));
    // The balance matching the sent value exactly holds only if the friend address held nothing on
    // this node before.
    EXPECT_EQ(node.call("eth_getBalance", {friendAddress, "latest"}), Hex::quantity(BigUInt(123) * bigint::pow10(14)));

    // A token send: a transfer call for the reviewed units to the reviewed recipient.
    const std::string tokenHash =
        sendThroughTheForm(*app, QStringLiteral("USDC"), QStringLiteral("12.5"), QStringLiteral("12.5 USDC"));
    waitForConfirmed(*app, tokenHash);
    const auto tokenTx = node.call("eth_getTransactionByHash", {tokenHash});
    // A token send goes to the token's contract for this network and moves no native coin, hence
    // the value 0x0.
    EXPECT_EQ(lower(tokenTx["to"]), lower(*Token::usdc().address(EvmNetwork::baseSepolia)));
    EXPECT_EQ(tokenTx["value"], "0x0");
    // The call data is the four-byte prefix, then the recipient as a 32-byte ABI word, then the
    // amount as another; substr(2) drops each word's 0x, and only the address word is lowered.
    EXPECT_EQ(tokenTx["input"], "0xa9059cbb" + lower(Hex::string(Hex::abiWord(*Hex::data(friendAddress))).substr(2))
                                    + Hex::string(Hex::abiWord(BigUInt(12'500'000))).substr(2));
    // Both records show in the activity list, confirmed.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList texts = app->textsUnder(QStringLiteral("activityColumn"));
        return texts.contains(QStringLiteral("Sent 12.5 USDC")) && texts.contains(QStringLiteral("Sent 0.0123 ETH"));
    })) << app->textsUnder(QStringLiteral("activity")).join(" | ").toStdString();
    app->screenshot(QStringLiteral("home-activity"));

    // The phrase: a wrong password, then the right one, then hidden again.
    openSettings(*app);
    app->type(QStringLiteral("exportPasswordField"), QStringLiteral("not the password"));
    app->click(QStringLiteral("revealButton"));
    ASSERT_TRUE(
        waitUntil([&] { return app->text(QStringLiteral("exportError")) == QStringLiteral("Incorrect password."); }));
    app->type(QStringLiteral("exportPasswordField"), QString::fromLatin1(e2ePassword));
    app->click(QStringLiteral("revealButton"));
    // Only after the right password does phraseBox show, holding exactly the imported phrase.
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("phraseBox")); }));
    EXPECT_EQ(app->text(QStringLiteral("phraseText")), QString::fromLatin1(testPhrase));
    app->screenshot(QStringLiteral("settings-phrase-shown"));
    app->click(QStringLiteral("hideButton"));
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("phraseBox")); }));
    EXPECT_TRUE(app->shows(QStringLiteral("exportPasswordField")));

    // Deleting: the word must be typed exactly; then the vault, history and Bitcoin data go,
    // the settings stay.
    app->type(QStringLiteral("deleteField"), QStringLiteral("delete"));
    app->click(QStringLiteral("deleteButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("deleteError")); }));
    EXPECT_EQ(app->text(QStringLiteral("deleteError")), QStringLiteral("Type DELETE (all caps) to confirm."));
    EXPECT_TRUE(std::filesystem::exists(dataFolder / "vault.json"));
    EXPECT_TRUE(std::filesystem::exists(dataFolder / "history.json"));
    app->screenshot(QStringLiteral("settings-delete-refused"));
    app->type(QStringLiteral("deleteField"), QStringLiteral("DELETE"));
    app->click(QStringLiteral("deleteButton"));
    // The exact word empties the wallet and the app goes back to the welcome step.
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("welcomeStep")); }));
    app->screenshot(QStringLiteral("after-delete"));
    EXPECT_FALSE(std::filesystem::exists(dataFolder / "vault.json"));
    EXPECT_FALSE(std::filesystem::exists(dataFolder / "history.json"));
    // Files whose names start with btcwallet- count as the Bitcoin data, and none may remain in
    // the data folder.
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder))
        EXPECT_FALSE(entry.path().filename().string().starts_with("btcwallet-")) << entry.path();
    // Preferences live in the config folder and survive the deletion.
    EXPECT_TRUE(std::filesystem::exists(configFolder / "preferences.json"));
    EXPECT_TRUE(app->state().history().empty());
}

} // namespace
} // namespace tarnwell::testing
