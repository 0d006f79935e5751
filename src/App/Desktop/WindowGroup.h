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
    Q_PROPERTY(int windowCount READ windowCount NOTIFY windowCountChanged)

public:
    explicit WindowGroup(QQmlEngine* engine, QObject* parent = nullptr);
    static WindowGroup* create(QQmlEngine* engine, QJSEngine* scriptEngine);
    // The engine's group, made if its QML has not used it yet; null before the module is loaded.
    static WindowGroup* of(QQmlEngine& engine);

    // Opens another application window; the engine keeps it until the engine goes.
    Q_INVOKABLE QObject* openWindow();
    int windowCount() const { return opened_; }

signals:
    void windowCountChanged();

private:
    QPointer<QQmlEngine> engine_;
    int opened_ = 0;
};

} // namespace tarnwell
