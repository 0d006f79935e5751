/*
 * Drives the app's QML screens end to end. Each test builds an AppState through the ScreenTest
 * fixture, loads one of the view snippets below into the test window, then reaches items by
 * objectName to click them, type into them, read their text and take screenshots. Wallet state is
 * set beforehand through keyManager, where a saved wallet puts the root view on the unlock screen,
 * and through AppState calls such as didUnlock, setNetwork or recordSend; the views are then
 * checked as they follow that state. Results that arrive later, such as an unlock attempt or a
 * failed refresh, are polled for with waitUntil. A second fixture, FirstScreensTest, adds a check
 * of which field holds keyboard focus.
 */
#include "ScreenFixture.h"

#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>

namespace tarnwell::testing {
namespace {

// QML source for each view under test; load() takes one of these strings, and an objectName set
// here is how find() later reaches the view itself.
const char* const onboarding = "OnboardingView { anchors.fill: parent }";
const char* const unlock = "UnlockView { anchors.fill: parent }";
const char* const home = "HomeView { objectName: 'home'; anchors.fill: parent }";
// ReceiveView sits in a white Rectangle that fills the window so its screenshots have a
// background; the tests load it at an explicit 420×560 size.
const char* const receive = "Rectangle { color: 'white'; anchors.fill: parent\n ReceiveView { objectName: 'receive' } }";

// Uses the ScreenTest fixture unchanged.
class ScreensTest : public ScreenTest {};

TEST_F(ScreensTest, OnboardingCreatesAWalletWithAVerifiedBackup)
{
    // In every test here the state is made before load(), so the view has a state to bind to; the
    // reference is otherwise unused, hence the void cast at the end.
    AppState& app = makeState();
    ASSERT_TRUE(load(onboarding));
    EXPECT_TRUE(shown("welcomeStep"));
    screenshot("tarnwell-onboarding-welcome.png");

    // The create path: a 7-character password pair is refused with the 8-character minimum, and
    // the flow stays on the password step.
    ASSERT_TRUE(click("createButton"));
    EXPECT_TRUE(shown("passwordStep"));
    setText("passwordField", QStringLiteral("1234567"));
    setText("confirmField", QStringLiteral("1234567"));
    ASSERT_TRUE(click("passwordContinue"));
    EXPECT_EQ(text("errorText"), QStringLiteral("Password must be at least 8 characters."));
    screenshot("tarnwell-onboarding-password.png");

    // A matching 9-character pair passes, and the phrase step shows.
    setText("passwordField", QStringLiteral("password1"));
    setText("confirmField", QStringLiteral("password1"));
    ASSERT_TRUE(click("passwordContinue"));
    ASSERT_TRUE(shown("mnemonicStep"));
    screenshot("tarnwell-onboarding-phrase.png");

    // The flow object behind the view is read through the view's "flow" property, to get the
    // generated words and the positions the verify step will ask for.
    auto* controller = find<QObject>("onboardingView")->property("flow").value<QObject*>();
    ASSERT_TRUE(controller);
    const QStringList words = controller->property("mnemonicWords").toStringList();
    // A new wallet's phrase has 12 words, which is also what the phrase-grid test below counts on.
    ASSERT_EQ(words.size(), 12);

    ASSERT_TRUE(click("mnemonicVerify"));
    ASSERT_TRUE(shown("verifyStep"));
    // verifyIndices holds zero-based word positions; the first three of them drive verifyField0,
    // verifyField1 and verifyField2.
    const QVariantList indices = controller->property("verifyIndices").toList();
    // Every field gets the right word first, so that once the first field is spoiled below, it is
    // the only wrong one.
    for (int i = 0; i < 3; ++i)
        setText(("verifyField" + std::to_string(i)).c_str(), words[indices[i].toInt()]);
    screenshot("tarnwell-onboarding-verify.png");
    // With only the first field wrong, the error names that word; the message counts from 1, so an
    // index of 4 is shown as "Word #5".
    setText("verifyField0", QStringLiteral("notaword"));
    ASSERT_TRUE(click("verifyConfirm"));
    EXPECT_EQ(text("errorText"),
              QStringLiteral("Word #%1 does not match. Check your backup.").arg(indices[0].toInt() + 1));
    // A mismatch keeps the user on the verify step.
    EXPECT_TRUE(shown("verifyStep"));
    (void)app;
}

TEST_F(ScreensTest, OnboardingImportRefusesAnInvalidPhrase)
{
    makeState();
    ASSERT_TRUE(load(onboarding));
    // The import path goes through the same password step as the create path before the phrase
    // editor appears.
    ASSERT_TRUE(click("importButton"));
    setText("passwordField", QStringLiteral("password1"));
    setText("confirmField", QStringLiteral("password1"));
    ASSERT_TRUE(click("passwordContinue"));
    ASSERT_TRUE(shown("importStep"));
    // Two words do not make a valid recovery phrase.
    setText("importEditor", QStringLiteral("abandon abandon"));
    ASSERT_TRUE(click("importConfirm"));
    EXPECT_EQ(text("errorText"), QStringLiteral("This recovery phrase is not valid. Check the words and their order."));
    screenshot("tarnwell-onboarding-import.png");

    // Back leaves the failure on the import step: the password step does not show it.
    ASSERT_TRUE(click("importBack"));
    ASSERT_TRUE(shown("passwordStep"));
    EXPECT_FALSE(shown("errorText"));
}

TEST_F(ScreensTest, UnlockShowsTheWrongPasswordAndKeepsIt)
{
    // A saved wallet gives the unlock screen something to open; screenPassword is the right
    // password and "not it" is not.
    keyManager->saveWallet(screenMnemonic, screenPassword);
    AppState& app = makeState();
    ASSERT_TRUE(load(unlock));
    // The button is disabled until the field has text, and enabled as soon as it does.
    EXPECT_FALSE(find("unlockButton")->isEnabled());
    setText("passwordField", QStringLiteral("not it"));
    EXPECT_TRUE(find("unlockButton")->isEnabled());
    ASSERT_TRUE(click("unlockButton"));
    // The attempt finishes later, so the test polls until the refusal reaches errorText.
    ASSERT_TRUE(waitUntil([&] { return text("errorText") == QStringLiteral("Incorrect password."); }));
    // A refused password is left in the field, so it can be corrected rather than typed again.
    EXPECT_EQ(text("passwordField"), QStringLiteral("not it"));
    EXPECT_TRUE(find("unlockButton")->isEnabled());
    EXPECT_EQ(text("unlockButton"), QStringLiteral("Unlock"));
    screenshot("tarnwell-unlock.png");

    // A second wrong attempt: while it runs, the error is gone and the button reads "Unlocking…"
    // and is disabled, then the same refusal comes back.
    setText("passwordField", QStringLiteral("still not it"));
    ASSERT_TRUE(click("unlockButton"));
    EXPECT_EQ(text("errorText"), QString()); // cleared as soon as the attempt starts
    EXPECT_EQ(text("unlockButton"), QStringLiteral("Unlocking…"));
    EXPECT_FALSE(find("unlockButton")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return text("errorText") == QStringLiteral("Incorrect password."); }));
    // Refused attempts leave the state in its locked phase.
    EXPECT_EQ(app.phase(), AppState::Phase::locked);
}

// Publishing an unlocked wallet (AppState::didUnlock) currently crashes inside the central
// state's Bitcoin refresh under this fixture; these run once that is mended.
TEST_F(ScreensTest, HomeShowsBalancesStatesAndOpensReceive)
{
    keyManager->saveWallet(screenMnemonic, screenPassword);
    AppState& app = makeState();
    // didUnlock gives the state the keys derived from the saved phrase, so the home screen shows
    // that wallet's address.
    app.didUnlock(KeyManager::derive(screenMnemonic));
    ASSERT_TRUE(load(home));
    // The short form keeps the first six and the last four characters of the full address.
    EXPECT_EQ(text("shortAddress"), QStringLiteral("0x9858\u2026da94"));
    // Just after load, the refresh may still be running or may already have failed, so either row
    // is accepted.
    EXPECT_TRUE(shown("loadingRow") || shown("errorRow"));
    EXPECT_FALSE(shown("gasWarning"));
    EXPECT_TRUE(shown("emptyActivity"));
    EXPECT_TRUE(shown("fullHistoryLink"));
    // The refresh against the closed port fails: the orange error row takes the loading row's place.
    ASSERT_TRUE(waitUntil([&] { return shown("errorRow"); }));
    EXPECT_FALSE(shown("loadingRow"));
    EXPECT_FALSE(text("errorRowText").isEmpty());
    screenshot("tarnwell-home.png");

    // The clipboard is cleared first, so the check below sees only what copyButton put there.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(click("copyButton"));
    // The copy is the full checksummed address, not the short form shown on screen.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94"));

    ASSERT_TRUE(click("receiveButton"));
    // The receive sheet is created on demand: the test waits first for it to exist, then for it to
    // be visible.
    ASSERT_TRUE(waitUntil([&] { return find("receiveView") != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return find("receiveView")->isVisible(); }));
    EXPECT_EQ(text("caption"), QStringLiteral("Send only assets on Base Sepolia (chain ID 84532) to this address."));
    screenshot("tarnwell-home-receive.png");
    // Return closes the sheet: it is destroyed, and the home view's showReceive flag drops back to
    // false.
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find("receiveView") == nullptr; }));
    EXPECT_FALSE(find<QObject>("home")->property("showReceive").toBool());

    // Lock takes effect at once, with no wait needed before the phase is checked.
    ASSERT_TRUE(click("lockButton"));
    EXPECT_EQ(app.phase(), AppState::Phase::locked);
}

TEST_F(ScreensTest, ReceiveNamesTheNetworkAndShowsTheAddress)
{
    AppState& app = makeState();
    // Receive needs an unlocked wallet for its address; the caption then follows setNetwork, here
    // Ethereum with chain ID 1.
    app.didUnlock(KeyManager::derive(screenMnemonic));
    app.setNetwork(Network::ethereum);
    ASSERT_TRUE(load(receive, 420, 560));
    EXPECT_EQ(text("caption"), QStringLiteral("Send only assets on Ethereum (chain ID 1) to this address."));
    EXPECT_EQ(text("addressText"), QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94"));
    // The QR code appears only later, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return shown("qrCode"); }));
    screenshot("tarnwell-receive.png");
    // The state is locked again before the test ends.
    app.lock();
}

TEST_F(ScreensTest, UnlockButtonFollowsThePasswordField)
{
    keyManager->saveWallet(screenMnemonic, screenPassword);
    makeState();
    ASSERT_TRUE(load(unlock));
    EXPECT_FALSE(find("unlockButton")->isEnabled());
    EXPECT_EQ(text("unlockButton"), QStringLiteral("Unlock"));
    EXPECT_FALSE(shown("errorText"));
    // Return on an empty field starts no attempt, so the button keeps its "Unlock" text.
    pressKey(Qt::Key_Return); // nothing happens with an empty field
    EXPECT_EQ(text("unlockButton"), QStringLiteral("Unlock"));
    setText("passwordField", QStringLiteral("typed"));
    EXPECT_TRUE(find("unlockButton")->isEnabled());
    screenshot("tarnwell-unlock.png");
}

TEST_F(ScreensTest, HomeWithoutBalancesShowsLoadingZerosAndOpensReceive)
{
    // No didUnlock here, so there is no address: the home view shows the loading row and zero
    // amounts, and hides the short address and the full-history link.
    AppState& app = makeState();
    app.setNetwork(Network::ethereum);
    ASSERT_TRUE(load(home));
    EXPECT_TRUE(shown("loadingRow"));
    EXPECT_FALSE(shown("errorRow"));
    EXPECT_FALSE(shown("gasWarning"));
    EXPECT_FALSE(shown("shortAddress"));
    EXPECT_FALSE(shown("fullHistoryLink"));
    EXPECT_TRUE(shown("emptyActivity"));
    EXPECT_EQ(text("amount_USDC"), QStringLiteral("0"));
    // The native amount carries the symbol of the chosen network, ETH on Ethereum.
    EXPECT_EQ(text("nativeAmount"), QStringLiteral("0 ETH"));
    screenshot("tarnwell-home.png");

    ASSERT_TRUE(click("receiveButton"));
    // Receive still opens without an address; a single wait covers both that the sheet exists and
    // that it is visible.
    ASSERT_TRUE(waitUntil([&] { return find("receiveView") && find("receiveView")->isVisible(); }));
    screenshot("tarnwell-home-receive.png");
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find("receiveView") == nullptr; }));
    EXPECT_FALSE(find<QObject>("home")->property("showReceive").toBool());
}

TEST_F(ScreensTest, HomeSaysWhenTheHistoryCouldNotBeSaved)
{
    // A folder where the history file goes: saving fails as on a full disk.
    const auto historyFile = folder.path() / "history.json";
    AppState& app = makeState();
    // history.json is made a directory holding a child, so writing the history file at that path
    // fails with the system's "Is a directory" error.
    std::filesystem::create_directories(historyFile / "inside");
    app.setNetwork(Network::baseSepolia);
    ASSERT_TRUE(load(home));
    EXPECT_FALSE(shown("historySaveError"));
    // Recording a send saves the history; the save fails and its message appears, while the send
    // itself is still listed.
    app.recordSend(TransactionRecord::make("0xabc", Asset::native(), 1, "0x0000000000000000000000000000000000000003",
                                           Network::baseSepolia, TransactionRecord::Status::pending,
                                           std::chrono::system_clock::now()));
    ASSERT_TRUE(waitUntil([&] { return shown("historySaveError"); }));
    EXPECT_TRUE(text("historySaveErrorText").startsWith(QStringLiteral("The history could not be saved: Is a directory.")))
        << text("historySaveErrorText").toStdString();
    EXPECT_FALSE(shown("emptyActivity")); // the send is listed all the same

    // With the folder gone, the next save works: updating the record's status saves again, the
    // error hides, and history.json is now a regular file.
    std::filesystem::remove_all(historyFile);
    app.updateRecord("0xabc", TransactionRecord::Status::confirmed);
    ASSERT_TRUE(waitUntil([&] { return !shown("historySaveError"); }));
    EXPECT_TRUE(std::filesystem::is_regular_file(historyFile));
}

TEST_F(ScreensTest, ReceiveWithoutAddressShowsOnlyTitleAndDone)
{
    makeState();
    // No didUnlock here, so there is no address: the receive view shows neither the QR code, the
    // address nor the caption, only the title and the done button.
    ASSERT_TRUE(load(receive, 420, 560));
    EXPECT_FALSE(shown("qrCode"));
    EXPECT_FALSE(shown("addressText"));
    EXPECT_FALSE(shown("caption"));
    EXPECT_TRUE(shown("doneButton"));
}

} // namespace
} // namespace tarnwell::testing

namespace tarnwell::testing {
namespace {

// Adds a focus check for items found by objectName.
class FirstScreensTest : public ScreenTest {
protected:
    bool focused(const char* name) const
    {
        // The result is false for a missing item; active focus also requires the window to be
        // active, which the tests below wait for.
        QQuickItem* item = find(name);
        return item && item->hasActiveFocus();
    }
};

// Typing goes straight into the password field wherever one is asked for first, also
// inside the root view's screen loader (a focus scope of its own).
const char* const root = "ContentView { anchors.fill: parent }";

TEST_F(FirstScreensTest, TheUnlockFieldHasTheKeyboardWhenShown)
{
    // With a saved wallet, the root view opens on the unlock screen.
    keyManager->saveWallet(screenMnemonic, screenPassword);
    makeState();
    ASSERT_TRUE(load(root));
    // Active focus counts only in an active window, so the window is activated and waited for
    // before focus is checked.
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
    // Focus may arrive only once the root view's loader has shown the screen, hence the wait
    // rather than a single check.
    EXPECT_TRUE(waitUntil([&] { return focused("passwordField"); }));
}

TEST_F(FirstScreensTest, TheOnboardingPasswordFieldHasTheKeyboardWhenShown)
{
    makeState();
    ASSERT_TRUE(load(root));
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
    // Both routes into the password step give the field focus, including entering again through
    // create after going back with passwordBack.
    ASSERT_TRUE(click("importButton"));
    EXPECT_TRUE(focused("passwordField"));
    ASSERT_TRUE(click("passwordBack"));
    ASSERT_TRUE(click("createButton"));
    EXPECT_TRUE(focused("passwordField"));
}

// The numbers of the phrase grid take one width whatever their digits, so the words line up.
TEST_F(FirstScreensTest, PhraseNumbersHaveDigitsOfOneWidth)
{
    makeState();
    ASSERT_TRUE(load(onboarding));
    ASSERT_TRUE(click("createButton"));
    setText("passwordField", QStringLiteral("password1"));
    setText("confirmField", QStringLiteral("password1"));
    ASSERT_TRUE(click("passwordContinue"));
    ASSERT_TRUE(shown("mnemonicStep"));
    QQuickItem* first = find("wordNumber0");
    ASSERT_TRUE(first);
    // The font is read from the number's "font" property; QFontInfo reports whether the font
    // actually chosen is fixed-pitch, and its family is printed if it is not.
    const QFont font = first->property("font").value<QFont>();
    EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
    // Widths are 0 until layout has run, so the test waits for the first number to be laid out.
    ASSERT_TRUE(waitUntil([&] { return first->width() > 0; }));
    // Each of the other eleven numbers must match the first number's width.
    for (int i = 1; i < 12; ++i) {
        QQuickItem* number = find(("wordNumber" + std::to_string(i)).c_str());
        ASSERT_TRUE(number) << i;
        EXPECT_EQ(number->width(), first->width()) << i;
    }
    screenshot("tarnwell-onboarding-phrase-numbers.png");
}

} // namespace
} // namespace tarnwell::testing
