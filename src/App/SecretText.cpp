#include "App/SecretText.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

#include <algorithm>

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

QString fieldText(const QObject* field) { return field ? field->property("text").toString() : QString(); }

SecureString secureText(const QObject* field)
{
    // The field's own buffer, shared, not copied.
    return field ? secureText(fieldText(field)) : SecureString();
}

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool holdsLineBreak(const QString& text) { return std::any_of(text.cbegin(), text.cend(), isLineBreak); }

// Only a text that holds a break is copied; the copy is freed, and so overwritten, with its use.
QString withoutLineBreaks(QString text)
{
    if (holdsLineBreak(text)) text.removeIf(isLineBreak);
    return text;
}

} // namespace

QString passwordFieldText(const QObject* field) { return withoutLineBreaks(fieldText(field)); }

KeyManager::Password securePassword(const QString& typed)
{
    if (!holdsLineBreak(typed)) return {secureText(typed)};
    return {secureText(withoutLineBreaks(typed)), secureText(typed)};
}

KeyManager::Password securePassword(const QObject* field) { return securePassword(fieldText(field)); }

void dropLineBreaks(QObject* field)
{
    if (!field) return;
    const QString text = fieldText(field);
    if (!holdsLineBreak(text)) return;
    const int cursor = field->property("cursorPosition").toInt();
    const auto before =
        std::count_if(text.cbegin(), text.cbegin() + std::clamp<qsizetype>(cursor, 0, text.size()), isLineBreak);
    field->setProperty("text", passwordFieldText(field));
    field->setProperty("cursorPosition", int(cursor - before));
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
