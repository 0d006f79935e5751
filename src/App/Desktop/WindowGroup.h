#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnwell {

// The one window group: every window it opens shows the root view over the same central
// state, so all of them follow its phase. The standard new-window shortcut opens another.
// A closed window goes, with everything in it: a hidden one would keep its screens, its
// timers and its application-wide shortcut, which makes that shortcut ambiguous in the others.
class WindowGroup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit WindowGroup(QQmlEngine* engine, QObject* parent = nullptr);
    static WindowGroup* create(QQmlEngine* engine, QJSEngine* scriptEngine);
    // The engine's group, made if its QML has not used it yet; null before the module is loaded.
    static WindowGroup* of(QQmlEngine& engine);

    // Opens another application window, of the document the first adopted window was made from;
    // the engine keeps it until it is closed or the engine goes. None before a window is adopted.
    Q_INVOKABLE QObject* openWindow();
    // Every window of the group, the first one too, hands itself over once it is made:
    // deleted once it is closed. The first one names the document every other is made from.
    Q_INVOKABLE void adopt(QObject* window);
    // The windows opened after the first one, closed ones included.
    int windowCount() const { return opened_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQmlEngine> engine_;
    QUrl document_;
    int opened_ = 0;
};

} // namespace tarnwell
