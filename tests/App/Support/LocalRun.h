#pragma once

// What every interface test shares so that it stays on this machine and never races:
// an HTTP client that only reaches 127.0.0.1, a wait that sleeps in the event loop, and
// a place for screenshots inside the build folder.

#include "Platform/Http.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QQuickItem>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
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

// Runs the event loop until `done` holds or the limit passes; returns `done()`. Between
// checks the thread sleeps in the event loop, woken by the next event or after a few ms.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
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
