#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwell {

// The system clipboard for QML, which has no plain-text clipboard of its own.
class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Clipboard(QObject* parent = nullptr);

    // Empties the clipboard, then puts `text` on it as plain text.
    Q_INVOKABLE void copyText(const QString& text);
    Q_INVOKABLE QString text() const;
};

} // namespace tarnwell
