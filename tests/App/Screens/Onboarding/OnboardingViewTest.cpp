#include "App/Screens/Onboarding/OnboardingController.h"
#include "App/Support/ScreenFixture.h"
#include "App/Support/TypedField.h"
#include "App/Support/WorkerHold.h"
#include "support/QmlWarnings.h"

#include <QFontInfo>

namespace tarnwell::testing {
namespace {

const char* const onboarding = "OnboardingView { anchors.fill: parent }";
const char* const unlock = "UnlockView { anchors.fill: parent }";

// A case fails on any warning Qt printed about one of our QML files while it ran.
class OnboardingScreenTest : public ScreenTest {
protected:
    OnboardingScreenTest()
    {
        QmlWarnings::install();
        QmlWarnings::take();
    }
    void TearDown() override
    {
        QCoreApplication::processEvents();
        for (const QString& warning : QmlWarnings::take()) ADD_FAILURE() << "QML warning: " << warning.toStdString();
    }
    OnboardingController* controller() const
    {
        QObject* view = find<QObject>("onboardingView");
        return view ? qobject_cast<OnboardingController*>(view->property("flow").value<QObject*>()) : nullptr;
    }
    // The words the phrase step shows, off its cells.
    QStringList shownWords() const
    {
        QStringList words;
        for (int i = 0; shown(("wordText" + std::to_string(i)).c_str()); ++i)
            words << text(("wordText" + std::to_string(i)).c_str());
        return words;
    }
    void toPhrase(bool importing = false)
    {
        ASSERT_TRUE(click(importing ? "importButton" : "createButton"));
        setText("passwordField", QStringLiteral("password1"));
        setText("confirmField", QStringLiteral("password1"));
        ASSERT_TRUE(click("passwordContinue"));
        ASSERT_TRUE(shown(importing ? "importStep" : "mnemonicStep"));
    }
};

class OnboardingViewTest : public OnboardingScreenTest { };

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
    const QStringList words = shownWords();
    ASSERT_EQ(words.size(), 12);

    ASSERT_TRUE(click("mnemonicVerify"));
    ASSERT_TRUE(shown("verifyStep"));
    const QVariantList indices = controller->property("verifyIndices").toList();
    for (int i = 0; i < 3; ++i) setText(("verifyField" + std::to_string(i)).c_str(), words[indices[i].toInt()]);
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
        const QStringList words = shownWords();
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

    // The flow has one error line: the password step still shows why the import failed.
    ASSERT_TRUE(click("importBack"));
    ASSERT_TRUE(shown("passwordStep"));
    EXPECT_TRUE(shown("errorText"));
    EXPECT_EQ(text("errorText"), QStringLiteral("This recovery phrase is not valid. Check the words and their order."));
}

TEST_F(OnboardingViewTest, UnlockShowsTheWrongPasswordAndKeepsIt)
{
    keyManager->saveWallet(testPhrase, screenPassword);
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
    {
        // A test vault opens quickly: the attempt waits for the workers until the test has looked.
        WorkerHold workers;
        ASSERT_TRUE(workers.holding());
        ASSERT_TRUE(click("unlockButton"));
        EXPECT_EQ(text("errorText"), QString()); // cleared as soon as the attempt starts
        EXPECT_EQ(text("unlockButton"), QStringLiteral("Unlocking…"));
        EXPECT_FALSE(find("unlockButton")->isEnabled());
    }
    ASSERT_TRUE(waitUntil([&] { return text("errorText") == QStringLiteral("Incorrect password."); }));
    EXPECT_EQ(app.phase(), AppState::Phase::Locked);
}

TEST_F(OnboardingViewTest, UnlockButtonFollowsThePasswordField)
{
    keyManager->saveWallet(testPhrase, screenPassword);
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

// Going back from the phrase keeps the password fields; the verification draw empties only
// the word fields; the end of the flow empties them all.
TEST_F(OnboardingViewTest, PasswordFieldsKeepTheirTextUntilTheFlowEnds)
{
    makeState();
    ASSERT_TRUE(load(onboarding));
    toPhrase();
    ASSERT_TRUE(click("mnemonicVerify"));
    ASSERT_TRUE(shown("verifyStep"));
    setText("verifyField0", QStringLiteral("typed"));
    ASSERT_TRUE(click("verifyBack"));
    ASSERT_TRUE(click("mnemonicBack"));
    ASSERT_TRUE(shown("passwordStep"));
    EXPECT_EQ(text("passwordField"), QStringLiteral("password1"));
    EXPECT_EQ(text("confirmField"), QStringLiteral("password1"));
    ASSERT_TRUE(click("passwordContinue"));
    EXPECT_TRUE(shown("mnemonicStep")) << text("errorText").toStdString();
    ASSERT_TRUE(click("mnemonicVerify"));
    EXPECT_EQ(text("verifyField0"), QString());

    // Back to the start and an import to its end: every field is empty again.
    ASSERT_TRUE(click("verifyBack"));
    ASSERT_TRUE(click("mnemonicBack"));
    ASSERT_TRUE(click("passwordBack"));
    EXPECT_EQ(text("passwordField"), QString());
    toPhrase(true);
    setText("importEditor", QString::fromLatin1(testPhrase));
    ASSERT_TRUE(click("importConfirm"));
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppState::Phase::Unlocked; }));
    for (const char* field : {"passwordField", "confirmField", "importEditor"})
        EXPECT_EQ(text(field), QString()) << field;
}

// The phrase cells and the verification rows are rebuilt with each new phrase and draw: their
// repeaters sit outside any Quick Layout, which would read a delegate just deleted.
TEST_F(OnboardingViewTest, RebuiltRowsSitOutsideLayouts)
{
    makeState();
    ASSERT_TRUE(load(onboarding));
    toPhrase();
    ASSERT_TRUE(click("mnemonicVerify"));
    QList<QQuickItem*> repeaters;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->inherits("QQuickRepeater")) repeaters << item;
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(window->contentItem());
    int rebuilt = 0;
    for (QQuickItem* repeater : repeaters) {
        const int rows = repeater->property("count").toInt();
        if (rows == 0 || !repeater->parentItem()) continue;
        ++rebuilt;
        EXPECT_FALSE(repeater->parentItem()->inherits("QQuickLayout"))
            << repeater->parentItem()->metaObject()->className() << " holds " << rows << " rows";
    }
    EXPECT_GE(rebuilt, 2); // the twelve cells and the three rows
}

class FirstScreensTest : public OnboardingScreenTest {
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
    keyManager->saveWallet(testPhrase, screenPassword);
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

// The first word field and the phrase box take the keyboard as their steps appear, each time.
TEST_F(FirstScreensTest, TheWordFieldAndThePhraseBoxHaveTheKeyboardWhenShown)
{
    makeState();
    ASSERT_TRUE(load(root));
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
    toPhrase();
    for (int draw = 0; draw < 2; ++draw) {
        ASSERT_TRUE(click("mnemonicVerify"));
        ASSERT_TRUE(shown("verifyStep"));
        EXPECT_TRUE(focused("verifyField0")) << draw;
        ASSERT_TRUE(click("verifyBack"));
    }
    ASSERT_TRUE(click("mnemonicBack"));
    ASSERT_TRUE(click("passwordBack"));
    toPhrase(true);
    EXPECT_TRUE(focused("importEditor"));
    ASSERT_TRUE(click("importBack"));
    ASSERT_TRUE(click("passwordContinue"));
    EXPECT_TRUE(focused("importEditor"));
}

// Another window imports a wallet while this one is on the phrase step: this window stays on
// its flow and says whose password opens the wallet until its person goes on; a window still
// on its first step goes to the wallet at once.
TEST_F(FirstScreensTest, AWindowOvertakenByAnotherSaysSoBeforeItShowsTheWallet)
{
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "on the phrase step" : "on the first step");
        std::filesystem::remove(keyManager->vaultURL());
        AppState& app = makeState();
        ASSERT_TRUE(load(root));
        if (started) toPhrase();

        OnboardingController elsewhere;
        elsewhere.setAppState(&app);
        elsewhere.importExisting();
        TypedField password(QString::fromLatin1(screenPassword));
        elsewhere.continueWithPassword(&password, &password);
        TypedField phrase(QString::fromLatin1(testPhrase));
        elsewhere.importPhrase(&phrase);
        ASSERT_TRUE(waitUntil([&] { return app.phase() == AppState::Phase::Unlocked; }));
        QCoreApplication::processEvents();

        if (started) {
            EXPECT_FALSE(shown("homeView"));
            ASSERT_TRUE(shown("setUpElsewhereStep"));
            EXPECT_FALSE(shown("mnemonicStep"));
            EXPECT_EQ(text("setUpElsewhereText"),
                      QStringLiteral("The wallet was set up in another window, with the password chosen there. Use "
                                     "that password to unlock it. The recovery phrase shown in this window belongs "
                                     "to no wallet: do not keep it as a backup."));
            screenshot("tarnwell-onboarding-set-up-elsewhere.png");
            ASSERT_TRUE(click("setUpElsewhereContinue"));
        }
        EXPECT_TRUE(waitUntil([&] { return shown("homeView"); }));
        EXPECT_FALSE(shown("onboardingView"));
        close();
    }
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
