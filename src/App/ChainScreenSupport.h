#pragma once

#include "Platform/SecureBytes.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>

namespace tarnwell {

// A typed password as a SecureString; the UTF-8 copy made on the way is wiped.
inline SecureString securePassword(const QString& password)
{
    QByteArray utf8 = password.toUtf8();
    SecureString secret(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    utf8.fill('\0');
    return secret;
}

// An optional text as QML sees it: undefined while absent.
inline QVariant optionalText(const std::optional<std::string>& text)
{
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

} // namespace tarnwell
