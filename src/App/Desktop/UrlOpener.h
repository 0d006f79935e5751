#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace tarnwell {

// Opens web pages (block explorers) in the user's browser. Tests put a handler in its place
// to see which pages would open.
class UrlOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Handler = std::function<bool(const QUrl&)>;

    using QObject::QObject;
    static UrlOpener* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Only http and https addresses are opened; anything else is refused (false).
    Q_INVOKABLE bool open(const QUrl& url);
    // Opens a link a person clicked. When no browser takes it, the link goes on the clipboard
    // and the answer says so; empty when it opened. LinkNotice keeps the answer for the view.
    Q_INVOKABLE QString openOrCopy(const QUrl& url);

    // Replaces the system browser for every opener (null restores it).
    static void setHandler(Handler handler);
};

} // namespace tarnwell
