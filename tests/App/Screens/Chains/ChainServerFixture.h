/*
 * Builds each test's shared world: a KeyManager vault in a temp folder, sealed with the screen
 * phrase and password, is put into an AppServices. localServices then fills that in against the
 * fake HTTP server, the temp folder, in-memory preferences and a fake clock. The result becomes an
 * AppState, published as the global instance for the test's life. The TON, Tron and XRP Ledger
 * fakes register under paths of that one server. load compiles QML text into a component in a
 * window of its own, and Screen looks its items up by object name. Members are declared so `state`
 * is destroyed first and the folder, server and fakes outlive it.
 */
#pragma once

#include "App/State/AppState.h"
#include "App/Support/LocalServices.h"
#include "App/Support/QmlWindow.h"
#include "App/Support/TestWallet.h"
#include "App/TarnwellApp.h"
#include "Platform/Preferences.h"
#include "Services/HistoryStore.h"
#include "Services/KeyManager.h"
#include "Services/PriceService.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/FakeRippled.h"
#include "fakes/FakeToncenter.h"
#include "fakes/FakeTronGrid.h"
#include "fakes/TempFolder.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace tarnwell::testing {

// For the TON, Tron and XRP Ledger screens: a central state over one local server (each chain under its own path) and a
// sealed vault.
class ChainServerTest : public ::testing::Test {
protected:
    ChainServerTest()
    {
        // The vault sits in the test's temp folder and uses the smallest iteration count
        // VaultCrypto names.
        keyManager = std::make_shared<KeyManager>(folder.path() / "vault.json", VaultCrypto::minimumIterations);
        keyManager->saveWallet(screenPhrase, screenPassword);
        AppServices s;
        s.keyManager = keyManager;
        // `s` is moved in with only the key manager set, and the filled-in services are assigned
        // back before the state takes them.
        s = localServices(std::move(s), server.baseUrl(), folder.path(), prefs, clock);
        state = std::make_unique<AppState>(std::move(s));
        // The destructor clears this global before `state` is destroyed, so the instance never
        // points at a freed AppState.
        AppState::setInstance(state.get());
    }
    ~ChainServerTest() override { AppState::setInstance(nullptr); }

    // Blocks until the coroutine finishes, running events meanwhile, so a test can await a state
    // call from plain synchronous code.
    static void await(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    // The body is serialized with dump(); the status defaults to 200.
    static FakeHttpServer::Reply json(const nlohmann::json& body, int status = 200) { return {status, body.dump()}; }

    // The screen in a window of its own, for looking at it and finding its pieces by name.
    struct Screen {
        std::unique_ptr<QQmlApplicationEngine> engine;
        std::unique_ptr<QQuickWindow> window;
        QQuickItem* root = nullptr;
        QQuickItem* find(const char* name) const { return findNamed(window.get(), QString::fromLatin1(name)); }
        QString text(const char* name) const
        {
            auto* item = find(name);
            // A missing item yields a "<missing name>" marker rather than an empty string, so a
            // failed lookup shows in the assertion and can never equal an expected empty text.
            return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
        }
        bool shown(const char* name) const
        {
            auto* item = find(name);
            return item && item->isVisible();
        }
        // The rendered window is saved under screenshotPath(path); this needs `window`, which is
        // null when the root failed to load.
        void grab(const QString& path) const { window->grabWindow().save(screenshotPath(path)); }
    };

    static Screen load(const QString& qml)
    {
        Screen screen;
        screen.engine = std::make_unique<QQmlApplicationEngine>();
        TarnwellApp::prepareEngine(*screen.engine);
        QQmlComponent component(screen.engine.get());
        // The QML text gets a qrc URL as its own, which relative URLs inside it resolve against.
        component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/screen-test.qml")));
        QObject* object = component.create();
        // EXPECT, not ASSERT, because this returns a value; the failure is recorded and a Screen
        // with a null root comes back.
        EXPECT_TRUE(object) << component.errorString().toStdString();
        screen.root = qobject_cast<QQuickItem*>(object);
        // If creation failed or the root is not a QQuickItem, the Screen is returned with no
        // window.
        if (!screen.root) return screen;
        screen.window = std::make_unique<QQuickWindow>();
        screen.window->resize(470, 640);
        // The visual parent puts the item in the window's scene.
        screen.root->setParentItem(screen.window->contentItem());
        // The QObject parent makes the window delete the root; `window` is declared after
        // `engine`, so it goes first and the root dies before its engine.
        screen.root->setParent(screen.window.get());
        screen.window->show();
        // Waits for the window to be exposed so later lookups and grabs see laid-out, rendered
        // items.
        waitUntil([&] { return screen.window->isExposed(); });
        return screen;
    }

    static void settle() { settleEvents(); }

    TempFolder folder;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<KeyManager> keyManager;
    FakeHttpServer server;
    // Each chain's test network under its own path of `server`.
    FakeToncenter toncenter{server, "/ton/test"};
    FakeTronGrid tronGrid{server, "/tron/nile"};
    FakeRippled rippled{server, "/xrpl/test"};
    std::unique_ptr<AppState> state;
};

} // namespace tarnwell::testing
