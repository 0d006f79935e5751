#pragma once

#include "App/State/AppState.h"
#include "App/Support/FakeWalletContext.h"
#include "App/Support/LocalServices.h"
#include "App/Support/QmlWindow.h"
#include "App/TarnwellApp.h"
#include "Services/HistoryStore.h"
#include "Services/PriceService.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace tarnwell::testing {

// One sheet's screen in an offscreen window, over a real AppState whose services only
// reach this machine. Finds items by objectName and collects the texts that show.
class ScreenHarness {
public:
    explicit ScreenHarness(const QString& screenType)
    {
        prefs_->set(PriceService::enabledKey, false);
        AppServices services;
        services.keyManager = std::make_shared<KeyManager>(folder_.path() / "vault.json", 10000);
        services = localServices(std::move(services), "http://127.0.0.1:9", folder_.path(), prefs_);
        // The sheets start with no endpoint of the person's own: the EVM networks keep their built-in
        // endpoints, which the loopback-only client never reaches.
        for (EvmNetwork network : allNetworks()) prefs_->remove(rpcOverrideKey(network));
        state_ = std::make_unique<AppState>(std::move(services));
        AppState::setInstance(state_.get());

        TarnwellApp::prepareEngine(engine_);
        QString error;
        window_ = loadScreenWindow(engine_, screenType, error);
        if (!window_) ADD_FAILURE() << error.toStdString();
    }
    ~ScreenHarness()
    {
        window_.reset();
        AppState::setInstance(nullptr);
    }

    QQuickWindow* window() const { return window_.get(); }
    AppState& state() { return *state_; }
    // How often the screen asked to be closed.
    int dismissals() const { return window_ ? window_->property("dismissals").toInt() : 0; }
    QQuickItem* screen() const { return find("screen"); }
    QQuickItem* find(const char* objectName) const { return findNamed(window_.get(), QString::fromLatin1(objectName)); }
    template <class T>
    T* controller() const
    {
        return screen() ? qvariant_cast<T*>(screen()->property("controller")) : nullptr;
    }

    // Every text of a visible item, in tree order.
    QStringList visibleTexts() const
    {
        QStringList texts;
        if (window_) collectShownTexts(window_->contentItem(), texts, true);
        return texts;
    }
    bool shows(const QString& text) const { return visibleTexts().contains(text); }

    // Lets bindings and layouts settle.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void grab(const QString& path) const
    {
        settle();
        if (window_) window_->grabWindow().save(screenshotPath(path));
    }
    static void click(QQuickItem* button)
    {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled());
        QMetaObject::invokeMethod(button, "clicked");
        settle();
    }

private:
    TempFolder folder_;
    std::shared_ptr<MemoryPreferences> prefs_ = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppState> state_;
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
};

} // namespace tarnwell::testing
