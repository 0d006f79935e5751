#include "App/Desktop/WindowGroup.h"
#include "App/State/AppState.h"
#include "App/State/LiveFrames.h"
#include "App/Support/LocalServices.h"
#include "App/Support/QmlWindow.h"
#include "App/TarnwellApp.h"
#include "Platform/Preferences.h"
#include "Services/HistoryStore.h"
#include "Services/KeyManager.h"
#include "Services/PriceService.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Every file of the state in `root`; every service aimed at a closed port on this machine.
static tarnwell::AppServices servicesIn(const std::filesystem::path& root, int vaultRounds = 10000)
{
    tarnwell::AppServices services;
    services.keyManager = std::make_shared<tarnwell::KeyManager>(root / "vault.json", vaultRounds);
    return tarnwell::testing::localServices(std::move(services), "http://127.0.0.1:9", root,
                                            std::make_shared<tarnwell::MemoryPreferences>());
}

static QString screenOf(QObject* window)
{
    auto* loader =
        tarnwell::testing::findNamed<QObject>(qobject_cast<QQuickWindow*>(window), QStringLiteral("screenLoader"));
    return loader ? loader->property("source").toUrl().fileName() : QString();
}

// The application as its main starts it: the central state over `services`, then the root view
// loaded by an engine of its own; they go in the opposite order.
class Started {
public:
    explicit Started(tarnwell::AppServices services) : state_(std::move(services))
    {
        tarnwell::AppState::setInstance(&state_);
        engine_ = std::make_unique<QQmlApplicationEngine>();
        tarnwell::TarnwellApp::prepareEngine(*engine_);
        engine_->load(tarnwell::TarnwellApp::rootUrl());
    }
    ~Started()
    {
        engine_.reset();
        tarnwell::AppState::setInstance(nullptr);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    tarnwell::AppState& state() { return state_; }
    QQmlApplicationEngine& engine() { return *engine_; }

private:
    tarnwell::AppState state_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
};

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensOneUntitledWindowWithMinimumSize()
    {
        QTemporaryDir folder;
        Started app(servicesIn(folder.path().toStdString()));
        QCOMPARE(app.engine().rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(app.engine().rootObjects().first());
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
        QTemporaryDir folder;
        QFile vault(folder.filePath(QStringLiteral("vault.json")));
        QVERIFY(vault.open(QIODevice::WriteOnly));
        vault.write("{}");
        vault.close();
        Started app(servicesIn(folder.path().toStdString()));
        QCOMPARE(app.engine().rootObjects().size(), 1);
        auto* screen = tarnwell::testing::findNamed<QObject>(
            qobject_cast<QQuickWindow*>(app.engine().rootObjects().first()), QStringLiteral("screenLoader"));
        QVERIFY(screen);
        QVERIFY(screen->property("source").toUrl().toString().endsWith(QStringLiteral("Onboarding/UnlockView.qml")));
    }

    // The platform's new-window shortcut opens a second window over the same state, and
    // both follow its phase: unlocking in one shows the home screen in both.
    void newWindowShortcutOpensAnotherWindowThatFollowsThePhase()
    {
        QTemporaryDir folder;
        const std::filesystem::path root = folder.path().toStdString();
        tarnwell::AppServices services = servicesIn(root);
        services.keyManager->saveWallet("abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                        "abandon abandon about",
                                        "correct horse");
        {
            Started app(std::move(services));
            auto* first = qobject_cast<QQuickWindow*>(app.engine().rootObjects().first());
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

            app.state().lock();
            QCOMPARE(screenOf(first), QStringLiteral("UnlockView.qml"));
            QCOMPARE(screenOf(second), QStringLiteral("UnlockView.qml"));
        }
        // The set-up the unlock started ends with the state, and with it its copy of the phrase.
        QVERIFY(tarnwell::LiveFrames::finishAll());
    }

    // A closed window goes with its screens and its shortcut, the first one as any other; the
    // new-window shortcut of those that remain still opens windows, and only the last one's
    // close ends the application.
    void aClosedWindowIsGoneAndTheOthersStillOpenWindows()
    {
        QTemporaryDir folder;
        Started app(servicesIn(folder.path().toStdString()));
        QPointer<QQuickWindow> first = qobject_cast<QQuickWindow*>(app.engine().rootObjects().first());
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
        QVERIFY(app.engine().rootObjects().isEmpty());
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
