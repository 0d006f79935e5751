#pragma once

#include "Platform/SecureBytes.h"
#include "Services/KeyManager.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwell {

// Moves a password or phrase between QML's text and wiped memory without leaving an
// intermediate UTF-8 copy behind.
SecureString secureText(const QString& text);
QString displayText(const SecureString& secret);

// A secret typed into a QML field goes from the field's `text` straight to C++: read here, no
// script string ever holds it (one would live on until the script heap is next collected).
SecureString secureText(const QObject* field);
// A field's text, sharing the field's own buffer, for a text that is compared, not kept.
QString fieldText(const QObject* field);
// A password field's text: a single-line field can take a line break only from a paste, and a
// password never holds one, so none is read.
QString passwordFieldText(const QObject* field);
// The vault password in a field, or typed: without line breaks, and as typed where it held one,
// for a vault an earlier build sealed with them (KeyManager::Password).
KeyManager::Password securePassword(const QObject* field);
KeyManager::Password securePassword(const QString& typed);
// Takes the line breaks out of a field's text, where the cursor was, by giving it a new text.
void dropLineBreaks(QObject* field);
// Empties a field or a text item by giving it a new, empty text, so its old buffer is let go
// (erasing the text would keep the characters in the buffer the item holds on to).
void emptyText(QObject* item);
// Shows a secret in a text item, from C++ for the same reason.
void showText(QObject* item, const SecureString& secret);

// What a view's secret fields need from C++.
class SecretFields : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SecretFields(QObject* parent = nullptr) : QObject(parent) { }

    Q_INVOKABLE void dropLineBreaks(QObject* field) const { tarnwell::dropLineBreaks(field); }
};

} // namespace tarnwell
