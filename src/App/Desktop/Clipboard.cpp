/*
 * Lets QML put plain text on the system clipboard and read it back.
 */
#include "App/Desktop/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarnwell {

Clipboard::Clipboard(QObject* parent) : QObject(parent) { }

void Clipboard::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With no application clipboard, copying does nothing and text() returns an empty string.
    if (!clipboard) return;
    clipboard->clear();
    clipboard->setText(text);
}

QString Clipboard::text() const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

} // namespace tarnwell
