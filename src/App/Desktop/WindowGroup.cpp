#include "App/Desktop/WindowGroup.h"

#include <QEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QWindow>
#include <QtDebug>

namespace tarnwell {

WindowGroup::WindowGroup(QQmlEngine* engine, QObject* parent) : QObject(parent), engine_(engine) { }

WindowGroup* WindowGroup::create(QQmlEngine* engine, QJSEngine*) { return new WindowGroup(engine); }

WindowGroup* WindowGroup::of(QQmlEngine& engine)
{
    const int type = qmlTypeId("Tarnwell", 1, 0, "WindowGroup");
    return type < 0 ? nullptr : engine.singletonInstance<WindowGroup*>(type);
}

QObject* WindowGroup::openWindow()
{
    if (!engine_ || document_.isEmpty()) return nullptr;
    QQmlComponent component(engine_, document_);
    QObject* window = component.create();
    if (!window) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // Held by the engine, like the first window, not by whichever script asked for it.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    window->setParent(engine_);
    ++opened_;
    return window;
}

void WindowGroup::adopt(QObject* window)
{
    if (!qobject_cast<QWindow*>(window)) return;
    // Another window is what the first one is: the document it was made from.
    if (const QQmlContext* context = qmlContext(window); context && document_.isEmpty()) document_ = context->baseUrl();
    window->installEventFilter(this);
}

bool WindowGroup::eventFilter(QObject* watched, QEvent* event)
{
    // Later: the close is still on its way to the window. None of the group's windows refuses one.
    if (event->type() == QEvent::Close) watched->deleteLater();
    return false;
}

} // namespace tarnwell
