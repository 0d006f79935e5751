#include "App/Desktop/WindowGroup.h"
#include "App/State/AppState.h"
#include "App/State/LiveFrames.h"
#include "App/Support/ScreenFixture.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

using tarnwell::testing::ScreenHarness;

static QString screenOf(QObject* window)
{
    auto* loader =
        tarnwell::testing::findNamed<QObject>(qobject_cast<QQuickWindow*>(window), QStringLiteral("screenLoader"));
    return loader ? loader->property("source").toUrl().fileName() : QString();
}

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensOneUntitledWindowWithMinimumSize()
    {
        ScreenHarness app;
        QVERIFY(app.loadApplication());
        QCOMPARE(app.engine->rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(app.engine->rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->title(), QString());
        QCOMPARE(window->minimumWidth(), 520);
        QCOMPARE(window->minimumHeight(), 640);
        auto* content = tarnwell::testing::findNamed(window, QStringLiteral("contentView"));
        QVERIFY(content);
        QCOMPARE(content->property("phase").toInt(), static_cast<int>(tarnwell::AppState::Phase::Onboarding));
        auto* screen = tarnwell::testing::findNamed<QObject>(window, QStringLiteral("screenLoader"));
        QVERIFY(screen);
        QVERIFY(
            screen->property("source").toUrl().toString().endsWith(QStringLiteral("Onboarding/OnboardingView.qml")));
    }

    void showsTheUnlockScreenWhenAVaultExists()
    {
        ScreenHarness app;
        QFile vault(QString::fromStdString((app.folder.path() / "vault.json").string()));
        QVERIFY(vault.open(QIODevice::WriteOnly));
        vault.write("{}");
        vault.close();
        QVERIFY(app.loadApplication());
        QCOMPARE(app.engine->rootObjects().size(), 1);
        auto* screen = tarnwell::testing::findNamed<QObject>(
            qobject_cast<QQuickWindow*>(app.engine->rootObjects().first()), QStringLiteral("screenLoader"));
        QVERIFY(screen);
        QVERIFY(screen->property("source").toUrl().toString().endsWith(QStringLiteral("Onboarding/UnlockView.qml")));
    }

    // The platform's new-window shortcut opens a second window over the same state, and
    // both follow its phase: unlocking in one shows the home screen in both.
    void newWindowShortcutOpensAnotherWindowThatFollowsThePhase()
    {
        ScreenHarness app;
        app.keyManager->saveWallet(tarnwell::testing::testPhrase, "correct horse");
        QVERIFY(app.loadApplication());
        auto* first = qobject_cast<QQuickWindow*>(app.engine->rootObjects().first());
        QVERIFY(first);
        first->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(first));
        QCOMPARE(screenOf(first), QStringLiteral("UnlockView.qml"));

        QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier);
        const QList<QQuickWindow*> windows = shownWindows();
        QCOMPARE(windows.size(), 2);
        QQuickWindow* second = windows.first() == first ? windows.last() : windows.first();
        QCOMPARE(screenOf(second), QStringLiteral("UnlockView.qml"));
        QCOMPARE(second->minimumWidth(), 520);

        // Unlocked from the first window, through its own field and button.
        auto* field = tarnwell::testing::findNamed(first, QStringLiteral("passwordField"));
        QVERIFY(field);
        field->setProperty("text", QStringLiteral("correct horse"));
        auto* button = tarnwell::testing::findNamed(first, QStringLiteral("unlockButton"));
        QVERIFY(button);
        QMetaObject::invokeMethod(button, "clicked");
        QTRY_COMPARE_WITH_TIMEOUT(screenOf(first), QStringLiteral("HomeView.qml"), 30000);
        QCOMPARE(screenOf(second), QStringLiteral("HomeView.qml"));

        app.state->lock();
        QCOMPARE(screenOf(first), QStringLiteral("UnlockView.qml"));
        QCOMPARE(screenOf(second), QStringLiteral("UnlockView.qml"));
        app.close();
        // The set-up the unlock started ends with the state, and with it its copy of the phrase.
        QVERIFY(tarnwell::LiveFrames::finishAll());
    }

    // A closed window goes with its screens and its shortcut, the first one as any other; the
    // new-window shortcut of those that remain still opens windows, and only the last one's
    // close ends the application.
    void aClosedWindowIsGoneAndTheOthersStillOpenWindows()
    {
        ScreenHarness app;
        QVERIFY(app.loadApplication());
        QPointer<QQuickWindow> first = qobject_cast<QQuickWindow*>(app.engine->rootObjects().first());
        QVERIFY(first);

        // The window a person works in is the one they close: an active one.
        const auto openFrom = [](QQuickWindow* window) -> QPointer<QQuickWindow> {
            window->requestActivate();
            if (!QTest::qWaitForWindowActive(window)) return nullptr;
            const QList<QQuickWindow*> before = shownWindows();
            QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
            for (QQuickWindow* shown : shownWindows())
                if (!before.contains(shown)) return shown;
            return nullptr;
        };
        const auto closeWindow = [](QQuickWindow* window) {
            window->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QPointer<QObject> screen = tarnwell::testing::findNamed<QObject>(window, QStringLiteral("screenLoader"));
            QVERIFY(screen);
            window->close();
            QTRY_VERIFY(!screen);
        };

        QPointer<QQuickWindow> second = openFrom(first);
        QVERIFY(second);
        closeWindow(second);
        QVERIFY(!second);
        QCOMPARE(shownWindows().size(), 1);

        QPointer<QQuickWindow> third = openFrom(first);
        QVERIFY(third);
        QCOMPARE(screenOf(third), QStringLiteral("OnboardingView.qml"));
        QCOMPARE(shownWindows().size(), 2);

        // The engine's own window too.
        closeWindow(first);
        QVERIFY(!first);
        QVERIFY(app.engine->rootObjects().isEmpty());
        QPointer<QQuickWindow> fourth = openFrom(third);
        QVERIFY(fourth);
        QCOMPARE(shownWindows().size(), 2);

        // In the running event loop: the fourth closed, the third is still there to close, and
        // that close ends the loop.
        QTimer::singleShot(0, fourth, [&] {
            fourth->close();
            QTimer::singleShot(0, third, [&] { third->close(); });
        });
        QTimer hang; // bounds a hang, not a race
        hang.setSingleShot(true);
        connect(&hang, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        hang.start(60'000);
        QCOMPARE(QGuiApplication::exec(), 0);
        hang.stop();
        QVERIFY(!fourth);
        QVERIFY(!third);
    }

private:
    static QList<QQuickWindow*> shownWindows()
    {
        QList<QQuickWindow*> windows;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && window->isVisible()) windows << quick;
        return windows;
    }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
