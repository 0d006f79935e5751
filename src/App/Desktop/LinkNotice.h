#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace tarnwell {

// What became of a click on a link (UrlOpener::openOrCopy): nothing while a browser took it,
// else the line that says it is on the clipboard. The line speaks of that click alone, so it
// goes with the person's next action: a press or a key in `view`, the view hidden or gone,
// and the clipboard no longer holding the link.
class LinkNotice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The item where a press is the next action; hiding it ends the line too.
    Q_PROPERTY(QObject* view READ view WRITE setView NOTIFY viewChanged)

public:
    explicit LinkNotice(QObject* parent = nullptr);
    ~LinkNotice() override;

    QString message() const { return message_; }
    QObject* view() const;
    void setView(QObject* view);

    // Opens `url`, or puts it on the clipboard and says so; an empty one does nothing.
    Q_INVOKABLE void open(const QUrl& url);
    Q_INVOKABLE void clear();

signals:
    void messageChanged();
    void viewChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setMessage(const QString& message);
    void watch(QQuickWindow* window);
    void clipboardChanged();

    QPointer<QQuickItem> view_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection visibleChanged_;
    QMetaObject::Connection windowChanged_;
    QString message_;
};

} // namespace tarnwell
