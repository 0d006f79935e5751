#include "App/Desktop/WindowGroup.h"
#include "App/State/AppState.h"
#include "App/State/LiveFrames.h"
#include "App/Support/LocalServices.h"
#include "App/TarnwellApp.h"
#include "Platform/Preferences.h"
#include "Services/HistoryStore.h"
#include "Services/KeyManager.h"
#include "Services/PriceService.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

// Every file of the state in `root`; every service aimed at a closed port on this machine.
static tarnwell::AppServices servicesIn(const std::filesystem::path& root, int vaultRounds = 10000)
{
    tarnwell::AppServices services;
    services.keyManager = std::make_shared<tarnwell::KeyManager>(root / "vault.json", vaultRounds);
    services.bitcoin = std::make_shared<tarnwell::testing::IdleBitcoinBackend>();
    return tarnwell::testing::localServices(std::move(services), "http://127.0.0.1:9", root,
                                            std::make_shared<tarnwell::MemoryPreferences>());
}

static QString screenOf(QObject* window)
{
    auto* loader = window ? window->findChild<QObject*>(QStringLiteral("screenLoader")) : nullptr;
    return loader ? loader->property("source").toUrl().fileName() : QString();
}

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensOneUntitledWindowWithMinimumSize()
    {
        QTemporaryDir folder;
        const std::filesystem::path root = folder.path().toStdString();
        tarnwell::AppState state(servicesIn(root));
        tarnwell::AppState::setInstance(&state);

        QQmlApplicationEngine engine;
        tarnwell::TarnwellApp::prepareEngine(engine);
        engine.load(tarnwell::TarnwellApp::rootUrl());
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->title(), QString());
        QCOMPARE(window->minimumWidth(), 520);
        QCOMPARE(window->minimumHeight(), 640);
        auto* content = window->findChild<QQuickItem*>(QStringLiteral("contentView"));
        QVERIFY(content);
        QCOMPARE(content->property("phase").toInt(), static_cast<int>(tarnwell::AppState::Phase::Onboarding));
        auto* screen = window->findChild<QObject*>(QStringLiteral("screenLoader"));
        QVERIFY(screen);
        QVERIFY(
            screen->property("source").toUrl().toString().endsWith(QStringLiteral("Onboarding/OnboardingView.qml")));
        tarnwell::AppState::setInstance(nullptr);
    }

    void showsTheUnlockScreenWhenAVaultExists()
    {
        QTemporaryDir folder;
        const std::filesystem::path root = folder.path().toStdString();
        QFile vault(folder.filePath(QStringLiteral("vault.json")));
        QVERIFY(vault.open(QIODevice::WriteOnly));
        vault.write("{}");
        vault.close();
        tarnwell::AppState state(servicesIn(root));
        tarnwell::AppState::setInstance(&state);

        QQmlApplicationEngine engine;
        tarnwell::TarnwellApp::prepareEngine(engine);
        engine.load(tarnwell::TarnwellApp::rootUrl());
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* screen = engine.rootObjects().first()->findChild<QObject*>(QStringLiteral("screenLoader"));
        QVERIFY(screen);
        QVERIFY(screen->property("source").toUrl().toString().endsWith(QStringLiteral("Onboarding/UnlockView.qml")));
        tarnwell::AppState::setInstance(nullptr);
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
        tarnwell::AppState state(std::move(services));
        tarnwell::AppState::setInstance(&state);
        {
            QQmlApplicationEngine engine;
            tarnwell::TarnwellApp::prepareEngine(engine);
            engine.load(tarnwell::TarnwellApp::rootUrl());
            auto* first = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
            QVERIFY(first);
            first->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(first));
            QCOMPARE(screenOf(first), QStringLiteral("UnlockView.qml"));

            QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier);
            QList<QQuickWindow*> windows;
            for (QWindow* window : QGuiApplication::topLevelWindows())
                if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && window->isVisible()) windows << quick;
            QCOMPARE(windows.size(), 2);
            QQuickWindow* second = windows.first() == first ? windows.last() : windows.first();
            QCOMPARE(screenOf(second), QStringLiteral("UnlockView.qml"));
            QCOMPARE(second->minimumWidth(), 520);

            // Unlocked from the first window, through its own field and button.
            auto* field = first->findChild<QQuickItem*>(QStringLiteral("passwordField"));
            QVERIFY(field);
            field->setProperty("text", QStringLiteral("correct horse"));
            auto* button = first->findChild<QQuickItem*>(QStringLiteral("unlockButton"));
            QVERIFY(button);
            QMetaObject::invokeMethod(button, "clicked");
            QTRY_COMPARE_WITH_TIMEOUT(screenOf(first), QStringLiteral("HomeView.qml"), 30000);
            QCOMPARE(screenOf(second), QStringLiteral("HomeView.qml"));

            state.lock();
            QCOMPARE(screenOf(first), QStringLiteral("UnlockView.qml"));
            QCOMPARE(screenOf(second), QStringLiteral("UnlockView.qml"));
        }
        tarnwell::AppState::setInstance(nullptr);
        // The set-up the unlock started ends with the state, and with it its copy of the phrase.
        QVERIFY(tarnwell::LiveFrames::finishAll());
    }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
