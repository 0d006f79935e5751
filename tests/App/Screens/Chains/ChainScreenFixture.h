#pragma once

#include "App/Screens/Chains/ChainScreenController.h"
#include "App/State/AppState.h"
#include "App/Support/LocalServices.h"
#include "App/Support/QmlWindow.h"
#include "App/Support/TestWallet.h"
#include "App/TarnwellApp.h"
#include "Platform/Preferences.h"
#include "Services/KeyManager.h"
#include "Services/PriceService.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/FakeRippled.h"
#include "fakes/FakeToncenter.h"
#include "fakes/FakeTronGrid.h"
#include "fakes/TempFolder.h"

#include <QCoreApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwell::testing {

// A chain screen's tests: a central state over temporary folders with a sealed vault, its
// services on one local server (each chain under its own path, the price API under "/price"),
// and the chain's screen loaded into an offscreen window, found and driven by object names.
class ChainScreenTest : public ::testing::Test {
protected:
    // The fewest rounds a vault may be sealed with, so the tests stay quick.
    ChainScreenTest()
    {
        keyManager = std::make_shared<KeyManager>(folder.path() / "vault.json", 10000);
        keyManager->saveWallet(screenPhrase, screenPassword);
    }
    ~ChainScreenTest() override
    {
        window.reset();
        engine.reset();
        AppState::setInstance(nullptr);
    }

    // The state over `services`; what they leave empty is aimed at `server`.
    void makeState(AppServices services = {})
    {
        services.keyManager = keyManager;
        services = localServices(std::move(services), server.baseUrl(), folder.path(), prefs, clock);
        state = std::make_unique<AppState>(std::move(services));
        AppState::setInstance(state.get());
    }

    static FakeHttpServer::Reply json(const nlohmann::json& body, int status = 200)
    {
        return FakeHttpServer::json(body, status);
    }
    static void settle() { settleEvents(); }

    template <class T>
    static T await(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }
    static void await(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    // The loaded screen's window, for looking at it and finding its pieces by name; an item
    // that is not there is no failure here.
    struct Screen {
        QQuickWindow* window = nullptr;
        QQuickItem* root = nullptr; // the screen itself
        QQuickItem* find(const char* name) const { return findNamed(window, QString::fromLatin1(name)); }
        QString text(const char* name) const
        {
            auto* item = find(name);
            return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
        }
        bool shown(const char* name) const
        {
            auto* item = find(name);
            return item && item->isVisible();
        }
        void grab(const QString& path) const { window->grabWindow().save(screenshotPath(path)); }
    };

    // Loads `typeName` of the module into a window; the screen is `screen`.
    Screen load(const QString& typeName)
    {
        window.reset();
        engine = std::make_unique<QQmlApplicationEngine>();
        TarnwellApp::prepareEngine(*engine);
        QString error;
        window = loadScreenWindow(*engine, typeName, error, QSize(470, 900));
        EXPECT_TRUE(window) << error.toStdString();
        if (!window) return {};
        waitUntil([&] { return window->isExposed(); });
        auto* root = findNamed(window.get(), QStringLiteral("screen"));
        EXPECT_TRUE(root);
        screen = root;
        QCoreApplication::processEvents();
        return {window.get(), root};
    }

    // An item by name under `from`, or none; no failure when there is none.
    static QObject* search(QQuickItem* from, const QString& name) { return findNamedUnder<QObject>(from, name); }
    QObject* find(const char* name) const
    {
        QObject* found = findNamed<QObject>(window.get(), QString::fromUtf8(name));
        EXPECT_TRUE(found) << "no item " << name;
        return found;
    }
    QString text(const char* name) const
    {
        QObject* item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    // Shown on screen: visible itself and all its parents.
    bool shown(const char* name) const
    {
        auto* item = qobject_cast<QQuickItem*>(find(name));
        return item && item->isVisible();
    }
    bool enabled(const char* name) const
    {
        QObject* item = find(name);
        return item && item->property("enabled").toBool();
    }
    void click(const char* name)
    {
        if (QObject* item = find(name)) QMetaObject::invokeMethod(item, "clicked");
        QCoreApplication::processEvents();
    }
    void setText(const char* name, const QString& value)
    {
        if (QObject* item = find(name)) {
            item->setProperty("text", value);
            QMetaObject::invokeMethod(item, "textEdited");
        }
        QCoreApplication::processEvents();
    }
    // Waits until the window has run its layouts for a frame from here on: an item that has
    // just appeared (or its neighbours) stands where a person sees it only after that.
    bool laidOut()
    {
        bool done = false;
        const auto frame =
            QObject::connect(window.get(), &QQuickWindow::afterAnimating, window.get(), [&done] { done = true; });
        window->update();
        const bool ok = waitUntil([&done] { return done; });
        QObject::disconnect(frame);
        return ok;
    }
    // The screen's controller, as the frame holds it.
    ChainScreenController* controller() const
    {
        QObject* frame = find("chainScreenFrame");
        return frame ? frame->property("controller").value<ChainScreenController*>() : nullptr;
    }
    ChainScreenController::Mode mode() const
    {
        ChainScreenController* screenController = controller();
        EXPECT_TRUE(screenController);
        return screenController ? screenController->mode() : ChainScreenController::Overview;
    }
    void grab(const QString& path)
    {
        QCoreApplication::processEvents();
        auto* frame = qobject_cast<QQuickItem*>(find("chainScreenFrame"));
        // The window is taller than any mode; the picture is cut to the sheet's height.
        window->grabWindow().copy(0, 0, 470, static_cast<int>(frame->height())).save(screenshotPath(path));
    }

    TempFolder folder;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<KeyManager> keyManager;
    FakeHttpServer server;
    // Each chain's test network under its own path of `server`.
    FakeToncenter toncenter{server, "/ton/test"};
    FakeTronGrid tronGrid{server, "/tron/nile"};
    FakeRippled rippled{server, "/xrpl/test"};
    // The price API under "/price" of `server`: it answers nothing until a test says what.
    struct PriceApi {
        FakeHttpServer& server;
        void on(const std::string& method, const std::string& path, FakeHttpServer::Handler handler) const
        {
            server.on(method, "/price" + path, std::move(handler));
        }
    } prices{server};
    std::unique_ptr<AppState> state;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QObject* screen = nullptr;
};

} // namespace tarnwell::testing
