#pragma once

// The one harness for a screen's window: a real central state over a temporary folder whose
// services reach only this machine (a closed local port unless a test aims them at its server),
// and an offscreen window to load a piece of QML, a screen or the whole root view into, driven
// by object names. The Qt Test programs hold a ScreenHarness; the gtest cases derive from
// ScreenTest.

#include "App/State/AppState.h"
#include "App/Support/LocalServices.h"
#include "App/Support/QmlWindow.h"
#include "App/Support/TestWallet.h"
#include "Platform/Preferences.h"
#include "Services/KeyManager.h"
#include "fakes/FakeClock.h"
#include "fakes/TempFolder.h"

#include <QByteArray>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarnwell::testing {

inline constexpr const char* deadBase = "http://127.0.0.1:9";

// What a test's state starts with.
struct ScreenOptions {
    // The price service is on.
    bool prices = true;
    // Each EVM network is aimed at the local "/evm" through the person's own endpoint.
    bool endpointOverrides = true;
};

// A sheet as the home screen opens it over a fresh state: prices off, and no endpoint of the
// person's own, so the EVM networks keep their built-in ones, which the loopback-only client
// never reaches.
inline constexpr ScreenOptions sheetOptions{.prices = false, .endpointOverrides = false};

class ScreenHarness {
public:
    explicit ScreenHarness(ScreenOptions options = {});
    virtual ~ScreenHarness();
    ScreenHarness(const ScreenHarness&) = delete;
    ScreenHarness& operator=(const ScreenHarness&) = delete;

    // The central state over `services`; what they leave empty reaches only `base`.
    AppState& makeState(AppServices services = {});

    // The window goes with its engine, then the state: work it started on the pool ends first.
    void close();
    void closeWindow();

    // Each load replaces the window, over the state (made first if the test has not).
    // `body` inside an ApplicationWindow of this size.
    bool load(const QByteArray& body, int width = 520, int height = 640);
    // The module's `typeName` alone in a window that counts its requests to close (`dismissals`):
    // in a window of `size` it keeps its own, with none the window takes the screen's. The
    // screen is `screen`.
    bool loadScreen(const QString& typeName, QSize size = {});
    // The root view as the application's main loads it; `window` is the one it opens.
    bool loadApplication();

    // An item (or object) by name in the window, a shown one first; null when there is none.
    template <class T = QQuickItem>
    T* find(const QString& name) const
    {
        T* found = findNamed<T>(window, name);
        if (!found) missing(name);
        return found;
    }
    QVariant property(const QString& name, const char* property) const;
    QString text(const QString& name) const;
    // Shown on screen: visible itself and all its parents.
    bool shown(const QString& name) const;
    bool enabled(const QString& name) const;
    // Every text of a visible item in the window's content, placeholders too, in tree order.
    QStringList visibleTexts() const;
    bool shows(const QString& text) const { return visibleTexts().contains(text); }
    // How often the screen asked to be closed.
    int dismissals() const;
    // The screen's controller.
    template <class T>
    T* controller() const
    {
        return screen ? qvariant_cast<T*>(screen->property("controller")) : nullptr;
    }

    // A press and release of the mouse on the middle of a shown, enabled item, as a person
    // clicks: where the window's last frame put it, scrolled into view first where it lies in a
    // scrolled area. False when there is no such item.
    bool click(const QString& name);
    // The field's text replaced as typing does, telling the field it was edited; false when
    // there is no such field.
    bool setText(const QString& name, const QString& value);
    void pressKey(Qt::Key key);
    // Waits until the window has run its layouts for a frame from here on: an item that has
    // just appeared (or its neighbours) stands where a person sees it only after that.
    bool laidOut();
    static void settle() { settleEvents(); }
    // The window's picture under the build folder's "screenshots", cut to the screen's height
    // where the screen is shorter than its window.
    void screenshot(const QString& name) const;

    // Where the services that nothing else aims go.
    std::string base = deadBase;
    TempFolder folder;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<KeyManager> keyManager;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QPointer<QQuickWindow> window;
    QQuickItem* screen = nullptr; // what loadScreen loaded

protected:
    // Told of each name find() does not find.
    virtual void missing(const QString&) const { }

private:
    void newEngine();
    // Each scrolled area that holds `item` moves as little as it must to show the item's middle.
    static void scrollIntoView(QQuickItem* item);

    ScreenOptions options_;
    std::unique_ptr<QQuickWindow> screenWindow_; // loadScreen's; the engine owns the others
};

// The harness as a gtest fixture.
class ScreenTest : public ::testing::Test, public ScreenHarness {
protected:
    explicit ScreenTest(ScreenOptions options = {}) : ScreenHarness(options) { }
};

} // namespace tarnwell::testing
