#pragma once

#include "Platform/SecureBytes.h"

#include <QString>

class QObject;

namespace tarnwell {

// Moves a password or phrase between QML's text and wiped memory without leaving an
// intermediate UTF-8 copy behind.
SecureString secureText(const QString& text);
QString displayText(const SecureString& secret);

// A secret typed into a QML field goes from the field's `text` straight to C++: read here, no
// script string ever holds it (one would live on until the script heap is next collected).
SecureString secureText(const QObject* field);
// Empties a field or a text item by giving it a new, empty text, so its old buffer is let go
// (erasing the text would keep the characters in the buffer the item holds on to).
void emptyText(QObject* item);
// Shows a secret in a text item, from C++ for the same reason.
void showText(QObject* item, const SecureString& secret);

} // namespace tarnwell
