/*
 * Shows what happened to a clicked link and clears that message at the person's next action.
 * open() passes the URL to UrlOpener and stores its reply as the message. setView() follows the
 * item's visibility and its window, and installs an event filter on that window so presses and key
 * presses can be seen. A change to the clipboard clears the message too. Every path clears through
 * setMessage, which emits messageChanged only when the text actually changes.
 */
#include "App/Desktop/LinkNotice.h"

#include "App/Desktop/UrlOpener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace tarnwell {

namespace {
// A modifier pressed alone is not counted as the next action, so holding Shift or Ctrl for a
// shortcut keeps the message.
bool isModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}
} // namespace

LinkNotice::LinkNotice(QObject* parent) : QObject(parent)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &LinkNotice::clipboardChanged);
}

// Removes the event filter from the window being watched, so the window never calls into a
// destroyed object.
LinkNotice::~LinkNotice() { watch(nullptr); }

QObject* LinkNotice::view() const { return view_; }

void LinkNotice::setView(QObject* object)
{
    QQuickItem* view = qobject_cast<QQuickItem*>(object);
    if (view_ == view) return;
    disconnect(visibleChanged_);
    disconnect(windowChanged_);
    view_ = view;
    // The window is watched before the view's signals are connected; a later windowChanged moves
    // the filter to the new window.
    watch(view ? view->window() : nullptr);
    if (view) {
        visibleChanged_ = connect(view, &QQuickItem::visibleChanged, this, [this] {
            if (view_ && !view_->isVisible()) clear();
        });
        windowChanged_ = connect(view, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) {
            clear();
            watch(window);
        });
    }
    clear();
    emit viewChanged();
}

void LinkNotice::watch(QQuickWindow* window)
{
    if (window_ == window) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

void LinkNotice::open(const QUrl& url)
{
    if (url.isEmpty()) return;
    UrlOpener opener;
    const QString message = opener.openOrCopy(url);
    setMessage(message);
}

void LinkNotice::clear() { setMessage({}); }

void LinkNotice::setMessage(const QString& message)
{
    if (message_ == message) return;
    message_ = message;
    emit messageChanged();
}

bool LinkNotice::eventFilter(QObject* watched, QEvent* event)
{
    // Events are ignored while there is no message, when they come from some other object, or once
    // the view is gone.
    if (message_.isEmpty() || watched != window_ || !view_) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // The press that clicks the link again comes before its click, which tells anew.
        const QPointF at = static_cast<QMouseEvent*>(event)->scenePosition();
        // The press position is mapped from scene coordinates into the view's own coordinates;
        // only a press inside the visible view clears the message.
        if (view_->isVisible() && view_->contains(view_->mapFromScene(at))) clear();
        break;
    }
    case QEvent::KeyPress:
        if (!isModifier(static_cast<QKeyEvent*>(event)->key())) clear();
        break;
    default: break;
    }
    // The filter never consumes an event, so the window and its items still receive every press
    // and key.
    return false;
}

// The link goes on the clipboard before the line shows, so any change after it takes the link
// away. Nothing reads what took its place: it may be a secret copied elsewhere.
void LinkNotice::clipboardChanged() { clear(); }

} // namespace tarnwell
