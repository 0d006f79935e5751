#pragma once

// The whole application in a real window: one central state, the real Main.qml, driven by
// mouse and key events sent to the window through Qt Test, as a person would use it.

#include "App/State/AppState.h"
#include "App/Support/LocalRun.h"
#include "App/TarnwellApp.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <source_location>
#include <string>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tarnwell::testing {

class WalletWindow {
public:
    // Starts the application over `services` (the state fills in what is left empty, as
    // TarnwellApp does) and waits for its window to show.
    explicit WalletWindow(AppServices services, std::filesystem::path screenshots);
    // Quits as the application does: the window and engine go, then the state.
    ~WalletWindow();
    WalletWindow(const WalletWindow&) = delete;
    WalletWindow& operator=(const WalletWindow&) = delete;

    QQuickWindow* window() const { return window_; }
    // Every visible window of the group, the first one first while it is open.
    QList<QQuickWindow*> windows() const;
    // Presses the new-window shortcut in the driven window and waits for the window it opens,
    // which it returns (null when none came); the driven window stays the same.
    QQuickWindow* openWindow();
    // From now on every look and event goes to `window`, made the active one first.
    void drive(QQuickWindow* window);
    // Closes the driven window as the window manager's close button asks it to, waits until it
    // is no longer shown and drives the first of those that remain. Never the last one.
    void closeWindow();
    AppState& state() const { return *state_; }
    QQmlApplicationEngine& engine() const { return *engine_; }

    // The first visible item with this object name, in an open sheet or menu first.
    QQuickItem* find(const QString& objectName) const;
    // The first visible item showing exactly this text, below `under` (the whole window if null).
    QQuickItem* findText(const QString& text, QQuickItem* under = nullptr) const;
    bool shows(const QString& objectName) const { return find(objectName) != nullptr; }
    // Every visible text, in tree order.
    QStringList visibleTexts() const;
    // Every visible text below the shown item with this name (none when it is not shown).
    QStringList textsUnder(const QString& objectName) const;
    QString text(const QString& objectName) const;
    // The lines the shown text item with this name breaks its text into: its text laid out in
    // its font, wrap mode and width as the item lays it out. Empty when that gives another
    // number of lines than the item shows.
    QStringList lines(const QString& objectName) const;

    // Scrolls the item into view if it lies in a scrolled area, moves the pointer onto its
    // centre and clicks there. The item must be visible and enabled.
    void click(QQuickItem* item);
    void click(const QString& objectName);
    // Clicks into the field, selects what it holds and types `text` over it.
    void type(const QString& objectName, const QString& text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Turns the mouse wheel over the scrolled area that holds the item until it is in view.
    void scrollIntoView(QQuickItem* item);
    // Opens a combo box's popup with a click and clicks its entry with this text.
    void choose(const QString& comboObjectName, const QString& entryText);

    // What the window shows inside the item's bounds, at the screen's pixel scale.
    QImage picture(QQuickItem* item) const;
    // The QR code shown inside the item, read back from the window's pixels.
    std::optional<std::string> readQR(QQuickItem* item) const;

    // Waits until the window has drawn a frame from here on, so what a person would see
    // (positions after layout included) is what the next event meets.
    void settle();

    // Saves the window's picture as <screenshots>/<name>.png.
    void screenshot(const QString& name);

private:
    QQuickItem* root() const;
    QPoint centreOf(QQuickItem* item) const;

    std::unique_ptr<AppState> state_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QPointer<QQuickWindow> window_; // the one driven
    QPointer<QQuickWindow> first_;
    QMetaObject::Connection frameCount_;
    std::filesystem::path screenshots_;
    int frames_ = 0;
    quint64 wheelTime_ = 0;
};

} // namespace tarnwell::testing
