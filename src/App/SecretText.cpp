#include "App/SecretText.h"

#include <QByteArray>

namespace tarnwell {

SecureString secureText(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    SecureString secret(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    secureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return secret;
}

QString displayText(const SecureString& secret)
{
    return QString::fromUtf8(secret.data(), static_cast<qsizetype>(secret.size()));
}

} // namespace tarnwell
