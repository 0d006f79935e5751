#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarnwell {

// Keeps what is selected in a text item that shows a secret out of the X11 primary selection,
// which every program on the display can read: the selection the item makes is taken back the
// moment it is offered. A copy of it put on the clipboard is taken off again when the item is
// emptied or goes, if the clipboard still holds it; only a hash of the copy is kept for that.
// Then what the X connection keeps of the requests it sent, a copy served to another program
// among them, is overwritten (X11Queue.h).
class SecretSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A TextEdit or TextInput.
    Q_PROPERTY(QObject* item READ item WRITE setItem NOTIFY itemChanged)

public:
    explicit SecretSelection(QObject* parent = nullptr);
    ~SecretSelection() override;

    QObject* item() const { return item_; }
    void setItem(QObject* item);

    // Takes a copy the item put on the clipboard back off, if the clipboard still holds it, and
    // overwrites what the X connection keeps of it.
    Q_INVOKABLE void release();

signals:
    void itemChanged();

private slots:
    void itemTextChanged();

private:
    bool itemHasSelection() const;
    void selectionOffered();
    void clipboardChanged();

    QPointer<QObject> item_;
    QMetaObject::Connection textChanged_;
    QByteArray copiedHash_;
};

} // namespace tarnwell
