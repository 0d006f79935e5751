#pragma once

// A central state over a temporary folder whose services all point at a closed local
// port, so nothing leaves the machine, and an offscreen window to load screens into.

#include "App/State/AppState.h"
#include "App/State/BitcoinBackend.h"
#include "App/Support/LocalServices.h"
#include "App/Support/QmlWindow.h"
#include "App/Support/TestWallet.h"
#include "App/TarnwellApp.h"
#include "Platform/Preferences.h"
#include "Services/HistoryStore.h"
#include "Services/KeyManager.h"
#include "Services/PriceService.h"
#include "Services/SolanaService.h"
#include "Services/TONService.h"
#include "Services/TronService.h"
#include "Services/XRPLService.h"
#include "fakes/FakeClock.h"
#include "fakes/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace tarnwell::testing {

inline constexpr const char* deadBase = "http://127.0.0.1:9";

class ScreenTest : public ::testing::Test {
protected:
    ScreenTest()
    {
        keyManager =
            std::make_shared<KeyManager>(folder.path() / "vault.json", 10000); // the fewest rounds a vault opens with
        AppServices s;
        s.keyManager = keyManager;
        services = localServices(std::move(s), deadBase, folder.path(), prefs, clock);
    }

    ~ScreenTest() override
    {
        window = nullptr;
        engine.reset();
        // Work the state started on the pool must end before the state goes.
        if (state) state->lock();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        AppState::setInstance(nullptr);
        state.reset();
    }

    AppState& makeState()
    {
        state = std::make_unique<AppState>(std::move(services));
        AppState::setInstance(state.get());
        return *state;
    }

    // Loads `body` into a window of the given size; the state must exist first.
    bool load(const QByteArray& body, int width = 520, int height = 640)
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        TarnwellApp::prepareEngine(*engine);
        window = loadApplicationWindow(*engine, {}, body, width, height);
        return window != nullptr;
    }

    template <class T = QQuickItem>
    T* find(const char* name) const
    {
        return findNamed<T>(window, QString::fromLatin1(name));
    }
    QString text(const char* name) const
    {
        QObject* object = find<QObject>(name);
        return object ? object->property("text").toString() : QStringLiteral("<missing>");
    }
    bool shown(const char* name) const
    {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    bool click(const char* name) const
    {
        QQuickItem* item = find(name);
        if (!item || !item->isVisible() || !item->isEnabled()) return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, centre, window->mapToGlobal(centre), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QGuiApplication::sendEvent(window, &event);
        }
        QCoreApplication::processEvents();
        return true;
    }
    void setText(const char* name, const QString& value) const
    {
        if (QObject* object = find<QObject>(name)) object->setProperty("text", value);
    }
    void pressKey(Qt::Key key) const
    {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier);
            QGuiApplication::sendEvent(window, &event);
        }
        QCoreApplication::processEvents();
    }
    void screenshot(const char* path) const
    {
        QCoreApplication::processEvents();
        if (window) window->grabWindow().save(screenshotPath(QString::fromLatin1(path)));
    }

    TempFolder folder;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<KeyManager> keyManager;
    AppServices services;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

} // namespace tarnwell::testing
