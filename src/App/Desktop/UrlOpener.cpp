#include "App/Desktop/UrlOpener.h"

#include <QDesktopServices>
#include <QJSEngine>

namespace tarnwell {

namespace {
UrlOpener::Handler& handler()
{
    static UrlOpener::Handler instance;
    return instance;
}
} // namespace

UrlOpener* UrlOpener::create(QQmlEngine*, QJSEngine*) { return new UrlOpener(); }

bool UrlOpener::open(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) return false;
    if (handler()) return handler()(url);
    return QDesktopServices::openUrl(url);
}

void UrlOpener::setHandler(Handler replacement) { handler() = std::move(replacement); }

} // namespace tarnwell
