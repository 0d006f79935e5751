#include "App/Desktop/X11Queue.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstddef>
#include <cstdint>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#endif

namespace tarnwell {

#if QT_CONFIG(xcb)

namespace {

// libxcb's XCB_QUEUE_BUFFER_SIZE (its private xcbint.h), unchanged since its first release.
constexpr std::size_t queueBytes = 16384;
constexpr std::size_t noOperationBytes = 4;
constexpr int attempts = 4;

} // namespace

bool overwriteX11Queue()
{
    if (!qGuiApp || QCoreApplication::closingDown()) return false;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) return false;

    // Every time the queue is written out, the count of bytes written grows, and the queue
    // starts again from its front. A fill that began at the front and reaches the end with
    // nothing written meanwhile has covered all of it; the request after it finds the queue
    // full, and the queue is written out. Whatever ends a fill sooner (another thread's flush,
    // a request too big for what is left) starts the next one.
    xcb_flush(connection);
    std::uint64_t written = xcb_total_written(connection);
    std::size_t filled = 0;
    const std::size_t limit = attempts * (queueBytes / noOperationBytes + 1);
    for (std::size_t sent = 0; sent < limit && !xcb_connection_has_error(connection); ++sent) {
        xcb_no_operation(connection);
        const std::uint64_t now = xcb_total_written(connection);
        if (now != written) {
            if (filled == queueBytes) return !xcb_connection_has_error(connection);
            filled = 0;
        } else {
            filled += noOperationBytes;
        }
        written = now;
    }
    return false;
}

#else

bool overwriteX11Queue() { return false; }

#endif

} // namespace tarnwell
