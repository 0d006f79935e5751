// The first-run flow as a person meets it: the keyboard is where the step asks for typing,
// going back keeps the typed password, and while the vault is sealed nothing can change the
// phrase or the password being sealed.

#include "e2e/E2eFixture.h"

#include "App/Screens/Onboarding/OnboardingController.h"
#include "Services/KeyManager.h"
#include "fakes/Gate.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

#include <fstream>
#include <iterator>

namespace tarnwell::testing {
namespace {

class OnboardingTest : public E2eTest {
protected:
    static OnboardingController* flow(WalletWindow& app)
    {
        QQuickItem* view = app.find(QStringLiteral("onboardingView"));
        return view ? qobject_cast<OnboardingController*>(view->property("flow").value<QObject*>()) : nullptr;
    }
    static bool focused(WalletWindow& app, const QString& name)
    {
        QQuickItem* item = app.find(name);
        return item && item->hasActiveFocus();
    }
    // Keys typed where the keyboard is, without a click first.
    static void typeKeys(WalletWindow& app, const QString& text)
    {
        for (const QChar c : text) QTest::keyClick(app.window(), c.toLatin1());
    }
    // "Create", both password fields typed, "Continue": the phrase step shows.
    void createUpToThePhrase(WalletWindow& app)
    {
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("welcomeStep")); }));
        app.click(QStringLiteral("createButton"));
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("passwordStep")); }));
        app.type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
        app.type(QStringLiteral("confirmField"), QString::fromLatin1(e2ePassword));
        app.click(QStringLiteral("passwordContinue"));
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("mnemonicStep")); }));
    }
    // "Import", both password fields typed, "Continue": the phrase box shows.
    static void importUpToThePhrase(WalletWindow& app, const QString& password)
    {
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("welcomeStep")); }));
        app.click(QStringLiteral("importButton"));
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("passwordStep")); }));
        app.type(QStringLiteral("passwordField"), password);
        app.type(QStringLiteral("confirmField"), password);
        app.click(QStringLiteral("passwordContinue"));
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("importStep")); }));
    }
    // From the phrase step: its words read, "Verify", and the words asked for typed; with
    // `focusFirst`, the first word field has the keyboard as the step appears.
    void typeTheAskedWords(WalletWindow& app, QStringList& words, QList<int>& numbers, bool focusFirst = false)
    {
        words = phraseWords(app);
        ASSERT_EQ(words.size(), 12);
        app.click(QStringLiteral("mnemonicVerify"));
        ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("verifyStep")); }));
        numbers = askedNumbers(app);
        ASSERT_EQ(numbers.size(), 3);
        if (focusFirst) EXPECT_TRUE(waitUntil([&] { return focused(app, QStringLiteral("verifyField0")); }, 10'000));
        for (int i = 0; i < 3; ++i) app.type(QStringLiteral("verifyField%1").arg(i), words[numbers[i] - 1]);
    }
    // The window's sealing waits at `gate`, held, before it writes.
    static void holdSealing(WalletWindow& app, Gate& gate)
    {
        gate.hold();
        OnboardingController* controller = flow(app);
        ASSERT_TRUE(controller);
        controller->setBeforeSealing([&gate] { gate.pass(); });
    }
    // A press on the item's centre whether or not it takes it.
    static void pressOn(WalletWindow& app, const QString& name)
    {
        QQuickItem* item = app.find(name);
        ASSERT_TRUE(item) << name.toStdString();
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(app.window(), Qt::LeftButton, Qt::NoModifier, centre);
        app.settle();
    }
    static QStringList phraseWords(WalletWindow& app)
    {
        QStringList words;
        for (int i = 0; i < 12; ++i) {
            QQuickItem* number = app.find(QStringLiteral("wordNumber%1").arg(i));
            if (!number) return {};
            // The word is the label beside the number.
            const QList<QQuickItem*> cell = number->parentItem()->childItems();
            const auto at = cell.indexOf(number);
            words << cell.value(at + 1)->property("text").toString();
        }
        return words;
    }
    static QList<int> askedNumbers(WalletWindow& app)
    {
        static const QRegularExpression asked(QStringLiteral("^Word #(\\d+)$"));
        QList<int> numbers;
        for (const QString& text : app.visibleTexts())
            if (const auto match = asked.match(text); match.hasMatch()) numbers << match.captured(1).toInt();
        return numbers;
    }
    // While sealing: the spinner and `line` show, and each named control is shown and off.
    static void expectSealing(WalletWindow& app, const QString& line, const QStringList& controls)
    {
        EXPECT_TRUE(app.shows(QStringLiteral("sealingSpinner")));
        EXPECT_EQ(app.text(QStringLiteral("sealingText")), line);
        for (const QString& name : controls) {
            QQuickItem* control = app.find(name);
            ASSERT_TRUE(control) << name.toStdString();
            EXPECT_FALSE(control->isEnabled()) << name.toStdString();
        }
    }
};

TEST_F(OnboardingTest, BackFromThePhraseKeepsThePasswordFields)
{
    auto app = start();
    ASSERT_NO_FATAL_FAILURE(createUpToThePhrase(*app));
    app->click(QStringLiteral("mnemonicVerify"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("verifyStep")); }));
    app->click(QStringLiteral("verifyBack"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("mnemonicStep")); }));
    app->click(QStringLiteral("mnemonicBack"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("passwordStep")); }));
    EXPECT_EQ(app->text(QStringLiteral("passwordField")), QString::fromLatin1(e2ePassword));
    EXPECT_EQ(app->text(QStringLiteral("confirmField")), QString::fromLatin1(e2ePassword));
    app->click(QStringLiteral("passwordContinue"));
    EXPECT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("mnemonicStep")); }, 10'000))
        << app->text(QStringLiteral("errorText")).toStdString();
}

// A password pasted with the line end a copied line brings: the field shows only what a key
// could type, the vault is sealed with that, and typing it later opens the vault.
TEST_F(OnboardingTest, APastedPasswordLeavesItsLineBreakOut)
{
    const QString password = QStringLiteral("abcdefgh");
    auto app = start();
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("welcomeStep")); }));
    app->click(QStringLiteral("importButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("passwordStep")); }));
    QGuiApplication::clipboard()->setText(password + QStringLiteral("\n"));
    for (const QString name : {QStringLiteral("passwordField"), QStringLiteral("confirmField")}) {
        app->click(name);
        ASSERT_TRUE(waitUntil([&] { return focused(*app, name); }, 10'000)) << name.toStdString();
        app->key(Qt::Key_V, Qt::ControlModifier);
        app->settle();
        EXPECT_EQ(app->find(name)->property("length").toInt(), password.size()) << name.toStdString();
    }
    QGuiApplication::clipboard()->clear();
    app->click(QStringLiteral("passwordContinue"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("importStep")); }))
        << app->text(QStringLiteral("errorText")).toStdString();
    app->type(QStringLiteral("importEditor"), QString::fromLatin1(testPhrase));
    app->click(QStringLiteral("importConfirm"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("homeView")); }))
        << app->text(QStringLiteral("errorText")).toStdString();
    app->click(QStringLiteral("lockButton"));
    ASSERT_NO_FATAL_FAILURE(unlock(*app, password));
}

// A vault an earlier build sealed under a password pasted with its line break: the same paste
// opens it (the text without the break is refused first), and the vault is not sealed again.
TEST_F(OnboardingTest, AVaultSealedWithAPastedLineBreakOpensWithThatPaste)
{
    const QString pasted = QStringLiteral("correct horse\nbattery");
    const KeyManager keys(dataFolder / "vault.json");
    keys.saveWallet(testPhrase, pasted.toStdString());
    const auto sealed = [&] {
        std::ifstream file(keys.vaultURL());
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string before = sealed();
    auto app = start();
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("unlockView")); }));
    ASSERT_TRUE(waitUntil([&] { return focused(*app, QStringLiteral("passwordField")); }, 10'000));
    QGuiApplication::clipboard()->setText(pasted);
    app->key(Qt::Key_V, Qt::ControlModifier);
    app->settle();
    QGuiApplication::clipboard()->clear();
    app->click(QStringLiteral("unlockButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("homeView")); }))
        << app->text(QStringLiteral("errorText")).toStdString();
    EXPECT_EQ(app->state().address(), std::optional<std::string>(e2eAddress));
    EXPECT_EQ(sealed(), before);
}

TEST_F(OnboardingTest, CreatingSealsThePhraseShownWhileNothingCanChangeIt)
{
    auto app = start();
    ASSERT_NO_FATAL_FAILURE(createUpToThePhrase(*app));
    QStringList words;
    QList<int> numbers;
    ASSERT_NO_FATAL_FAILURE(typeTheAskedWords(*app, words, numbers, true));

    Gate sealing;
    ASSERT_NO_FATAL_FAILURE(holdSealing(*app, sealing));
    app->click(QStringLiteral("verifyConfirm"));
    ASSERT_TRUE(waitUntil([&] { return sealing.arrived() == 1 && app->shows(QStringLiteral("sealingText")); }));
    const QStringList controls = {QStringLiteral("verifyBack"), QStringLiteral("verifyConfirm"),
                                  QStringLiteral("verifyField0"), QStringLiteral("verifyField1"),
                                  QStringLiteral("verifyField2")};
    expectSealing(*app, QStringLiteral("Creating the wallet…"), controls);

    // "Show phrase again" and typing take nothing while the vault is sealed.
    pressOn(*app, QStringLiteral("verifyBack"));
    typeKeys(*app, QStringLiteral("zoo"));
    EXPECT_TRUE(app->shows(QStringLiteral("verifyStep")));
    for (int i = 0; i < 3; ++i) // a fresh phrase's words: compared without being printed
        EXPECT_TRUE(app->text(QStringLiteral("verifyField%1").arg(i)) == words[numbers[i] - 1]) << i;
    expectSealing(*app, QStringLiteral("Creating the wallet…"), controls);

    sealing.open();
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("homeView")); }));
    EXPECT_EQ(app->state().address(), KeyManager::derive(words.join(u' ').toStdString()).address);
    EXPECT_TRUE(KeyManager(dataFolder / "vault.json").exportMnemonic(e2ePassword).view()
                == words.join(u' ').toStdString());
}

TEST_F(OnboardingTest, ImportingSealsThePhraseTypedWhileNothingCanChangeIt)
{
    auto app = start();
    ASSERT_NO_FATAL_FAILURE(importUpToThePhrase(*app, QString::fromLatin1(e2ePassword)));

    // The phrase box has the keyboard as the step appears.
    EXPECT_TRUE(waitUntil([&] { return focused(*app, QStringLiteral("importEditor")); }, 10'000));
    app->type(QStringLiteral("importEditor"), QString::fromLatin1(testPhrase));
    EXPECT_EQ(app->text(QStringLiteral("importEditor")), QString::fromLatin1(testPhrase));

    Gate sealing;
    ASSERT_NO_FATAL_FAILURE(holdSealing(*app, sealing));
    app->click(QStringLiteral("importConfirm"));
    ASSERT_TRUE(waitUntil([&] { return sealing.arrived() == 1 && app->shows(QStringLiteral("sealingText")); }));
    const QStringList controls = {QStringLiteral("importBack"), QStringLiteral("importConfirm"),
                                  QStringLiteral("importEditor")};
    expectSealing(*app, QStringLiteral("Importing…"), controls);
    app->screenshot(QStringLiteral("onboarding-importing"));

    pressOn(*app, QStringLiteral("importBack"));
    typeKeys(*app, QStringLiteral(" zoo"));
    EXPECT_TRUE(app->shows(QStringLiteral("importStep")));
    EXPECT_EQ(app->text(QStringLiteral("importEditor")), QString::fromLatin1(testPhrase));
    expectSealing(*app, QStringLiteral("Importing…"), controls);

    sealing.open();
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("homeView")); }));
    EXPECT_EQ(app->state().address(), std::string(e2eAddress));
}

// Onboarding open in three windows: a create confirmed in one while an import is pressed in the
// second seals one wallet only, and the vault answers its password. The first window and the
// third, still on its first step, open it; the second says first whose password opens it.
TEST_F(OnboardingTest, TwoWindowsSealOneWallet)
{
    const QString firstPassword = QString::fromLatin1(e2ePassword);
    const QString secondPassword = QStringLiteral("another password");
    auto app = start();
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("welcomeStep")); }));
    QQuickWindow* first = app->window();
    QQuickWindow* second = app->openWindow();
    ASSERT_TRUE(second);
    QQuickWindow* third = app->openWindow();
    ASSERT_TRUE(third);
    app->drive(third);
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("welcomeStep")); }));

    // The second window: a phrase typed for import, not pressed yet.
    app->drive(second);
    ASSERT_NO_FATAL_FAILURE(importUpToThePhrase(*app, secondPassword));
    app->type(QStringLiteral("importEditor"), QString::fromLatin1(testPhrase));
    Gate importSealing;
    ASSERT_NO_FATAL_FAILURE(holdSealing(*app, importSealing));

    // The first window: a new phrase confirmed, its sealing held.
    app->drive(first);
    ASSERT_NO_FATAL_FAILURE(createUpToThePhrase(*app));
    QStringList words;
    QList<int> numbers;
    ASSERT_NO_FATAL_FAILURE(typeTheAskedWords(*app, words, numbers));
    Gate createSealing;
    ASSERT_NO_FATAL_FAILURE(holdSealing(*app, createSealing));
    app->click(QStringLiteral("verifyConfirm"));
    ASSERT_TRUE(waitUntil([&] { return createSealing.arrived() == 1; }));

    // Import pressed in the second window meanwhile: refused, with the reason, and nothing sealed.
    app->drive(second);
    app->click(QStringLiteral("importConfirm"));
    EXPECT_FALSE(app->shows(QStringLiteral("sealingText")));
    EXPECT_EQ(app->text(QStringLiteral("errorText")),
              QStringLiteral("Another window is saving a wallet. This window opens it too once it is saved."));
    EXPECT_TRUE(app->shows(QStringLiteral("importStep")));
    app->screenshot(QStringLiteral("onboarding-second-window-refused"));

    // The first window's wallet is the one every window opens.
    createSealing.open();
    const std::string created = KeyManager::derive(words.join(u' ').toStdString()).address;
    for (QQuickWindow* window : {first, third}) {
        app->drive(window);
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("homeView")); }));
        EXPECT_FALSE(app->findText(QStringLiteral("Set up in another window")));
    }
    EXPECT_EQ(app->state().address(), created);

    // The second window's person chose another password: the window says so before it goes on.
    app->drive(second);
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("setUpElsewhereStep")); }));
    EXPECT_FALSE(app->shows(QStringLiteral("homeView")));
    EXPECT_EQ(app->text(QStringLiteral("setUpElsewhereText")),
              QStringLiteral("The wallet was set up in another window, with the password chosen there. Use that "
                             "password to unlock it. The recovery phrase entered in this window was not imported."));
    app->screenshot(QStringLiteral("onboarding-set-up-in-another-window"));
    app->click(QStringLiteral("setUpElsewhereContinue"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("homeView")); }));

    // Whatever either window started has ended: the vault answers the first password only.
    importSealing.open();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(importSealing.arrived(), 0u);
    app->click(QStringLiteral("lockButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("unlockView")); }));
    app->type(QStringLiteral("passwordField"), secondPassword);
    app->click(QStringLiteral("unlockButton"));
    ASSERT_TRUE(waitUntil([&] {
        return app->text(QStringLiteral("errorText")) == QStringLiteral("Incorrect password.");
    })) << app->text(QStringLiteral("errorText")).toStdString();
    ASSERT_NO_FATAL_FAILURE(unlock(*app, firstPassword));
    EXPECT_EQ(app->state().address(), created);
}

} // namespace
} // namespace tarnwell::testing
