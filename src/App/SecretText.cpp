#include "App/SecretText.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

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

SecureString secureText(const QObject* field)
{
    // The field's own buffer, shared, not copied.
    return field ? secureText(field->property("text").toString()) : SecureString();
}

void emptyText(QObject* item)
{
    if (!item) return;
    item->setProperty("text", QString());
    // A TextEdit answers from a copy it makes when first asked and keeps until asked again.
    (void)item->property("text");
}

void showText(QObject* item, const SecureString& secret)
{
    if (item) item->setProperty("text", displayText(secret));
}

} // namespace tarnwell
