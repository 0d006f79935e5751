#pragma once

#include "Platform/SecureBytes.h"

#include <QString>

namespace tarnwell {

// Moves a password or phrase between QML's text and wiped memory without leaving an
// intermediate UTF-8 copy behind.
SecureString secureText(const QString& text);
QString displayText(const SecureString& secret);

} // namespace tarnwell
