#include "App/Support/ScreenFixture.h"

#include <QFontInfo>

namespace tarnwell::testing {
namespace {

const char* const onboarding = "OnboardingView { anchors.fill: parent }";
const char* const unlock = "UnlockView { anchors.fill: parent }";

class OnboardingViewTest : public ScreenTest {};

TEST_F(OnboardingViewTest, OnboardingCreatesAWalletWithAVerifiedBackup)
{
    AppState& app = makeState();
    ASSERT_TRUE(load(onboarding));
    EXPECT_TRUE(shown("welcomeStep"));
    screenshot("tarnwell-onboarding-welcome.png");

    ASSERT_TRUE(click("createButton"));
    EXPECT_TRUE(shown("passwordStep"));
    setText("passwordField", QStringLiteral("1234567"));
    setText("confirmField", QStringLiteral("1234567"));
    ASSERT_TRUE(click("passwordContinue"));
    EXPECT_EQ(text("errorText"), QStringLiteral("Password must be at least 8 characters."));
    screenshot("tarnwell-onboarding-password.png");

    setText("passwordField", QStringLiteral("password1"));
    setText("confirmField", QStringLiteral("password1"));
    ASSERT_TRUE(click("passwordContinue"));
    ASSERT_TRUE(shown("mnemonicStep"));
    screenshot("tarnwell-onboarding-phrase.png");

    auto* controller = find<QObject>("onboardingView")->property("flow").value<QObject*>();
    ASSERT_TRUE(controller);
    const QStringList words = controller->property("mnemonicWords").toStringList();
    ASSERT_EQ(words.size(), 12);

    ASSERT_TRUE(click("mnemonicVerify"));
    ASSERT_TRUE(shown("verifyStep"));
    const QVariantList indices = controller->property("verifyIndices").toList();
    for (int i = 0; i < 3; ++i)
        setText(("verifyField" + std::to_string(i)).c_str(), words[indices[i].toInt()]);
    screenshot("tarnwell-onboarding-verify.png");
    setText("verifyField0", QStringLiteral("notaword"));
    ASSERT_TRUE(click("verifyConfirm"));
    EXPECT_EQ(text("errorText"),
              QStringLiteral("Word #%1 does not match. Check your backup.").arg(indices[0].toInt() + 1));
    EXPECT_TRUE(shown("verifyStep"));
    (void)app;
}

// A new phrase and new words to verify replace the rows the layout showed a moment ago: going
// back and forth must neither crash nor leave stale rows behind.
TEST_F(OnboardingViewTest, PhraseAndVerificationRowsFollowEachNewDraw)
{
    makeState();
    ASSERT_TRUE(load(onboarding));
    auto* controller = find<QObject>("onboardingView")->property("flow").value<QObject*>();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(click("createButton"));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        setText("passwordField", QStringLiteral("password1"));
        setText("confirmField", QStringLiteral("password1"));
        ASSERT_TRUE(click("passwordContinue"));
        ASSERT_TRUE(shown("mnemonicStep"));
        const QStringList words = controller->property("mnemonicWords").toStringList();
        ASSERT_EQ(words.size(), 12);
        ASSERT_TRUE(waitUntil([&] { return find("wordNumber11") && find("wordNumber11")->width() > 0; }));
        for (int draw = 0; draw < 3; ++draw) {
            ASSERT_TRUE(click("mnemonicVerify"));
            ASSERT_TRUE(shown("verifyStep"));
            ASSERT_EQ(controller->property("verifyIndices").toList().size(), 3);
            for (int i = 0; i < 3; ++i) {
                QQuickItem* field = find(("verifyField" + std::to_string(i)).c_str());
                ASSERT_TRUE(field) << i;
                EXPECT_TRUE(field->property("text").toString().isEmpty()) << i;
                setText(("verifyField" + std::to_string(i)).c_str(), QStringLiteral("typed"));
            }
            ASSERT_TRUE(click("verifyBack"));
            ASSERT_TRUE(shown("mnemonicStep"));
        }
        ASSERT_TRUE(click("mnemonicBack"));
        ASSERT_TRUE(shown("passwordStep"));
    }
}

TEST_F(OnboardingViewTest, OnboardingImportRefusesAnInvalidPhrase)
{
    makeState();
    ASSERT_TRUE(load(onboarding));
    ASSERT_TRUE(click("importButton"));
    setText("passwordField", QStringLiteral("password1"));
    setText("confirmField", QStringLiteral("password1"));
    ASSERT_TRUE(click("passwordContinue"));
    ASSERT_TRUE(shown("importStep"));
    setText("importEditor", QStringLiteral("abandon abandon"));
    ASSERT_TRUE(click("importConfirm"));
    EXPECT_EQ(text("errorText"), QStringLiteral("This recovery phrase is not valid. Check the words and their order."));
    screenshot("tarnwell-onboarding-import.png");

    // Back leaves the failure on the import step: the password step does not show it.
    ASSERT_TRUE(click("importBack"));
    ASSERT_TRUE(shown("passwordStep"));
    EXPECT_FALSE(shown("errorText"));
}

TEST_F(OnboardingViewTest, UnlockShowsTheWrongPasswordAndKeepsIt)
{
    keyManager->saveWallet(screenPhrase, screenPassword);
    AppState& app = makeState();
    ASSERT_TRUE(load(unlock));
    EXPECT_FALSE(find("unlockButton")->isEnabled());
    setText("passwordField", QStringLiteral("not it"));
    EXPECT_TRUE(find("unlockButton")->isEnabled());
    ASSERT_TRUE(click("unlockButton"));
    ASSERT_TRUE(waitUntil([&] { return text("errorText") == QStringLiteral("Incorrect password."); }));
    EXPECT_EQ(text("passwordField"), QStringLiteral("not it"));
    EXPECT_TRUE(find("unlockButton")->isEnabled());
    EXPECT_EQ(text("unlockButton"), QStringLiteral("Unlock"));
    screenshot("tarnwell-unlock.png");

    setText("passwordField", QStringLiteral("still not it"));
    ASSERT_TRUE(click("unlockButton"));
    EXPECT_EQ(text("errorText"), QString()); // cleared as soon as the attempt starts
    EXPECT_EQ(text("unlockButton"), QStringLiteral("Unlocking…"));
    EXPECT_FALSE(find("unlockButton")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return text("errorText") == QStringLiteral("Incorrect password."); }));
    EXPECT_EQ(app.phase(), AppState::Phase::locked);
}

TEST_F(OnboardingViewTest, UnlockButtonFollowsThePasswordField)
{
    keyManager->saveWallet(screenPhrase, screenPassword);
    makeState();
    ASSERT_TRUE(load(unlock));
    EXPECT_FALSE(find("unlockButton")->isEnabled());
    EXPECT_EQ(text("unlockButton"), QStringLiteral("Unlock"));
    EXPECT_FALSE(shown("errorText"));
    pressKey(Qt::Key_Return); // nothing happens with an empty field
    EXPECT_EQ(text("unlockButton"), QStringLiteral("Unlock"));
    setText("passwordField", QStringLiteral("typed"));
    EXPECT_TRUE(find("unlockButton")->isEnabled());
    screenshot("tarnwell-unlock.png");
}

class FirstScreensTest : public ScreenTest {
protected:
    bool focused(const char* name) const
    {
        QQuickItem* item = find(name);
        return item && item->hasActiveFocus();
    }
};

// Typing goes straight into the password field wherever one is asked for first, also
// inside the root view's screen loader (a focus scope of its own).
const char* const root = "ContentView { anchors.fill: parent }";

TEST_F(FirstScreensTest, TheUnlockFieldHasTheKeyboardWhenShown)
{
    keyManager->saveWallet(screenPhrase, screenPassword);
    makeState();
    ASSERT_TRUE(load(root));
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
    EXPECT_TRUE(waitUntil([&] { return focused("passwordField"); }));
}

TEST_F(FirstScreensTest, TheOnboardingPasswordFieldHasTheKeyboardWhenShown)
{
    makeState();
    ASSERT_TRUE(load(root));
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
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
    const QFont font = first->property("font").value<QFont>();
    EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
    ASSERT_TRUE(waitUntil([&] { return first->width() > 0; }));
    for (int i = 1; i < 12; ++i) {
        QQuickItem* number = find(("wordNumber" + std::to_string(i)).c_str());
        ASSERT_TRUE(number) << i;
        EXPECT_EQ(number->width(), first->width()) << i;
    }
    screenshot("tarnwell-onboarding-phrase-numbers.png");
}

} // namespace
} // namespace tarnwell::testing
