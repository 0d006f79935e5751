#pragma once

#include "Platform/SecureBytes.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>

namespace tarnwell {

// An optional text as QML sees it: undefined while absent.
inline QVariant optionalText(const std::optional<std::string>& text)
{
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

} // namespace tarnwell
