#include "App/AppState.h"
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

// Every file of the state in `root`; nothing is asked of the network.
static tarnwell::AppServices servicesIn(const std::filesystem::path& root)
{
    tarnwell::AppServices services;
    services.keyManager = std::make_shared<tarnwell::KeyManager>(root / "vault.json");
    services.historyStore = std::make_shared<tarnwell::HistoryStore>(root / "history.json");
    services.preferences = std::make_shared<tarnwell::MemoryPreferences>();
    services.priceService = std::make_shared<tarnwell::PriceService>(root / "prices.json");
    services.dataFolder = root;
    return services;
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
        QCOMPARE(content->property("phase").toString(), QStringLiteral("onboarding"));
        auto* screen = window->findChild<QObject*>(QStringLiteral("screenLoader"));
        QVERIFY(screen);
        QVERIFY(screen->property("source").toUrl().toString().endsWith(QStringLiteral("Onboarding/OnboardingView.qml")));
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
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
