#include "App/Desktop/WindowGroup.h"

#include "App/TarnwellApp.h"

#include <QQmlComponent>
#include <QQmlEngine>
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
    if (!engine_) return nullptr;
    QQmlComponent component(engine_, TarnwellApp::rootUrl());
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

} // namespace tarnwell
