#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnwell {

// The one window group: every window it opens shows the root view over the same central
// state, so all of them follow its phase. The standard new-window shortcut opens another.
class WindowGroup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit WindowGroup(QQmlEngine* engine, QObject* parent = nullptr);
    static WindowGroup* create(QQmlEngine* engine, QJSEngine* scriptEngine);
    // The engine's group, made if its QML has not used it yet; null before the module is loaded.
    static WindowGroup* of(QQmlEngine& engine);

    // Opens another application window; the engine keeps it until the engine goes.
    Q_INVOKABLE QObject* openWindow();
    // The windows opened after the first one.
    int windowCount() const { return opened_; }

private:
    QPointer<QQmlEngine> engine_;
    int opened_ = 0;
};

} // namespace tarnwell
