/*
 * Opens web links through one replaceable handler for the whole process, or else the desktop's URL
 * opener. When neither opens the link, it is copied to the clipboard and the caller gets a message
 * to show. Links that are not web links are refused before either is tried.
 */
#include "App/Desktop/UrlOpener.h"

#include "App/Desktop/Clipboard.h"

#include <QDesktopServices>
#include <QJSEngine>

namespace tarnwell {

namespace {
UrlOpener::Handler& handler()
{
    // A function-local static, made on first use and shared by every UrlOpener; it stays empty
    // until setHandler fills it.
    static UrlOpener::Handler instance;
    return instance;
}

bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is lowercased first, so "HTTPS" counts as a web link too.
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}
} // namespace

UrlOpener* UrlOpener::create(QQmlEngine*, QJSEngine*) { return new UrlOpener(); }

bool UrlOpener::open(const QUrl& url)
{
    if (!isWebLink(url)) return false;
    if (handler()) return handler()(url);
    return QDesktopServices::openUrl(url);
}

QString UrlOpener::openOrCopy(const QUrl& url)
{
    if (open(url)) return {};
    if (!isWebLink(url)) return QStringLiteral("This link cannot be opened.");
    Clipboard().copyText(url.toString());
    return QStringLiteral("No web browser could open the page. Its link is on the clipboard: paste it into a browser.");
}

void UrlOpener::setHandler(Handler replacement) { handler() = std::move(replacement); }

} // namespace tarnwell
