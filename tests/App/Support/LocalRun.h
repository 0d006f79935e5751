#pragma once

// What every interface test shares so that it stays on this machine and never races:
// an HTTP client that only reaches 127.0.0.1, a wait that sleeps in the event loop, and
// a place for screenshots inside the build folder.

#include "Platform/Http.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QtCore/qtestsupport_core.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <source_location>
#include <stop_token>
#include <string>
#include <utility>

namespace tarnwell::testing {

// Lets only requests to this machine through. Any other address (the built-in public
// endpoints behind a test's endpoint override) fails at once, before a name is looked up, or,
// given `elsewhere` (a local server's URL), is asked there instead.
class LoopbackOnlyHttp : public HttpClient {
public:
    explicit LoopbackOnlyHttp(std::string elsewhere = {}) : elsewhere_(std::move(elsewhere)) { }

    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override
    {
        if (request.url.starts_with("http://127.0.0.1:")) return inner_->send(request, stop);
        if (elsewhere_.empty())
            throw HttpTransportError(HttpTransportError::Reason::cannotConnect, "Could not connect to the server.");
        HttpRequest local = request;
        local.url = elsewhere_;
        return inner_->send(local, stop);
    }

private:
    std::string elsewhere_;
    std::shared_ptr<HttpClient> inner_ = defaultHttpClient();
};

// A condition that does not hold within this time is a failure, never a reason to retry.
inline constexpr int waitLimitMs = 90'000;

// The item above the window's content item, so that an open popup's layer lies under it.
inline QQuickItem* topItemOf(const QQuickWindow* window)
{
    QQuickItem* top = window ? window->contentItem() : nullptr;
    while (top && top->parentItem()) top = top->parentItem();
    return top;
}

// The first shown item under `item`, itself first and then in tree order, that `match`
// accepts; nothing below a hidden item counts.
template <class Match>
QQuickItem* firstShownUnder(QQuickItem* item, const Match& match)
{
    if (!item || !item->isVisible()) return nullptr;
    if (match(item)) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = firstShownUnder(child, match)) return found;
    return nullptr;
}

// Every text of a shown item under `item`, in tree order; with `placeholders`, an empty
// field's placeholder text too.
inline void collectShownTexts(QQuickItem* item, QStringList& texts, bool placeholders = false)
{
    if (!item || !item->isVisible()) return;
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty()) texts << text.toString();
    if (placeholders) {
        const QVariant placeholder = item->property("placeholderText");
        if (placeholder.isValid() && !placeholder.toString().isEmpty()) texts << placeholder.toString();
    }
    for (QQuickItem* child : item->childItems()) collectShownTexts(child, texts, placeholders);
}

// The shown items that have an object name, and every shown text, of each visible window.
inline QString whatTheWindowsShow()
{
    QStringList lines;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || !quick->isVisible()) continue;
        QQuickItem* top = topItemOf(quick);
        if (!top) continue;
        QStringList named;
        firstShownUnder(top, [&](QQuickItem* item) {
            if (!item->objectName().isEmpty()) named << item->objectName();
            return false; // every shown item
        });
        QStringList texts;
        collectShownTexts(top, texts);
        lines << QStringLiteral("  window \"%1\" shows: %2").arg(quick->title(), named.join(QStringLiteral(", ")))
              << QStringLiteral("  its texts: %1").arg(texts.join(QStringLiteral(" | ")));
    }
    return lines.join(u'\n');
}

// Runs the event loop until `done` holds or `limitMs` pass, sleeping between looks; returns
// `done()`. A wait that runs out says on stderr where it was made, how long it waited and what
// every window showed.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = waitLimitMs,
                      std::source_location where = std::source_location::current())
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            std::fprintf(stderr, "wait at %s:%u ran out after %lld ms without its condition\n%s\n",
                         std::filesystem::path(where.file_name()).filename().c_str(), where.line(),
                         static_cast<long long>(clock.elapsed()), whatTheWindowsShow().toStdString().c_str());
            return false;
        }
        QTest::qWait(10); // runs the event loop, sleeping between events
    }
    return true;
}

// Lets bindings, layouts and posted events settle without waiting for anything.
inline void settleEvents()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Where a test saves a picture of a screen: the build folder's "screenshots".
inline QString screenshotPath(const QString& name)
{
    const QString folder = QString::fromUtf8(TARNWELL_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

} // namespace tarnwell::testing
