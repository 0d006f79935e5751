#pragma once

// What every harness that shows QML in a window does alike: loads a piece into a window and
// finds its items by object name.

#include "App/Support/LocalRun.h"

#include <QByteArray>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>

namespace tarnwell::testing {

// An item by object name in the visual tree under `root`, a shown one before a hidden one.
// The visual tree holds Repeater delegates, and never a piece a Loader has just replaced,
// which lingers in the object tree until it is deleted.
template <class T = QQuickItem>
T* findNamedUnder(QQuickItem* root, const QString& name)
{
    T* hidden = nullptr;
    const std::function<T*(QQuickItem*)> walk = [&](QQuickItem* item) -> T* {
        if (item->objectName() == name) {
            if (T* match = qobject_cast<T*>(item)) {
                if (item->isVisible()) return match;
                if (!hidden) hidden = match;
            }
        }
        for (QQuickItem* child : item->childItems())
            if (T* found = walk(child)) return found;
        return nullptr;
    };
    if (T* shown = root ? walk(root) : nullptr) return shown;
    return hidden;
}

// The first shown item of `window` that `match` accepts, looked for in an open sheet or menu
// first: it covers the screen below it, as a person sees it.
template <class Match>
QQuickItem* firstShownIn(const QQuickWindow* window, const Match& match)
{
    QQuickItem* top = topItemOf(window);
    if (!top) return nullptr;
    for (QQuickItem* layer : top->childItems())
        if (layer->inherits("QQuickOverlay"))
            if (QQuickItem* found = firstShownUnder(layer, match)) return found;
    return firstShownUnder(top, match);
}

// An item (or object) by object name in `window`: in the visual tree first, from the window's
// top item so that an open popup counts; then in the object tree, for what has no visual parent.
template <class T = QQuickItem>
T* findNamed(const QQuickWindow* window, const QString& name)
{
    if (!window) return nullptr;
    if (T* found = findNamedUnder<T>(topItemOf(window), name)) return found;
    return window->findChild<T*>(name);
}

// `body` inside an ApplicationWindow of this size that imports QtQuick, its Controls and the
// Tarnwell module (and `imports`), loaded by `engine`: the window, once exposed, or null.
inline QQuickWindow* loadApplicationWindow(QQmlApplicationEngine& engine, const QByteArray& imports,
                                           const QByteArray& body, int width, int height)
{
    const QByteArray qml = "import QtQuick\nimport QtQuick.Controls\nimport Tarnwell\n" + imports
                         + "\nApplicationWindow { visible: true; width: " + QByteArray::number(width)
                         + "; height: " + QByteArray::number(height) + "\n" + body + "\n}\n";
    engine.loadData(qml, QUrl(QStringLiteral("qrc:/Tarnwell/tests/Screen.qml")));
    if (engine.rootObjects().isEmpty()) return nullptr;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    return window && waitUntil([window] { return window->isExposed(); }) ? window : nullptr;
}

// A screen of the Tarnwell module (`typeName`, object name "screen") alone in a window on the
// page colour, which counts the screen's requests to close in its "dismissals" property. In a
// window of `size`, the screen keeps its own; with none the window takes the screen's and the
// screen fills it. Null, with the reason in `error`, when it does not load.
inline std::unique_ptr<QQuickWindow> loadScreenWindow(QQmlEngine& engine, const QString& typeName, QString& error,
                                                      QSize size = {})
{
    const QString frame = size.isValid() ? QStringLiteral("width: %1; height: %2").arg(size.width()).arg(size.height())
                                         : QStringLiteral("width: screen.implicitWidth; height: screen.implicitHeight");
    const QString fill = size.isValid() ? QString() : QStringLiteral("anchors.fill: parent; ");
    QQmlComponent component(&engine);
    component.setData(
        QStringLiteral("import QtQuick\nimport Tarnwell\n"
                       "Window { visible: true; color: Theme.background; property int dismissals: 0\n"
                       "  %1\n"
                       "  %2 { id: screen; objectName: \"screen\"; %3onDismissRequested: dismissals++ } }")
            .arg(frame, typeName, fill)
            .toUtf8(),
        QUrl(QStringLiteral("qrc:/Tarnwell/tests/ScreenWindow.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) error = component.errorString();
    return window;
}

} // namespace tarnwell::testing
