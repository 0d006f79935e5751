#include "App/Desktop/SecretSelection.h"

#include "App/Desktop/X11Queue.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QVariant>

namespace tarnwell {

namespace {

QByteArray hashOf(const QString& text)
{
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))),
        QCryptographicHash::Sha256);
}

} // namespace

SecretSelection::SecretSelection(QObject* parent) : QObject(parent)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        // Offered synchronously, from the item's own call: no other program can have asked yet.
        connect(clipboard, &QClipboard::selectionChanged, this, &SecretSelection::selectionOffered);
        connect(clipboard, &QClipboard::dataChanged, this, &SecretSelection::clipboardChanged);
    }
}

SecretSelection::~SecretSelection() { release(); }

void SecretSelection::setItem(QObject* item)
{
    if (item_ == item) return;
    disconnect(textChanged_);
    release();
    item_ = item;
    if (item) {
        const QMetaObject* meta = item->metaObject();
        const QMetaProperty text = meta->property(meta->indexOfProperty("text"));
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("itemTextChanged()"));
        if (text.hasNotifySignal()) textChanged_ = connect(item, text.notifySignal(), this, slot);
    }
    emit itemChanged();
}

bool SecretSelection::itemHasSelection() const
{
    return item_ && item_->property("selectionStart").toInt() != item_->property("selectionEnd").toInt();
}

void SecretSelection::selectionOffered()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->ownsSelection() && itemHasSelection()) clipboard->clear(QClipboard::Selection);
}

void SecretSelection::clipboardChanged()
{
    // Only the item's own copy; what else lands there while the phrase is selected is the user's.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->ownsClipboard() || !itemHasSelection()) return;
    const QString copied = clipboard->text();
    if (copied == item_->property("selectedText").toString()) copiedHash_ = hashOf(copied);
}

void SecretSelection::itemTextChanged()
{
    if (item_ && item_->property("length").toInt() == 0) release();
}

void SecretSelection::release()
{
    if (copiedHash_.isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->ownsClipboard() && hashOf(clipboard->text()) == copiedHash_) clipboard->clear();
    copiedHash_.clear();
    // A program that pasted the copy was sent it over the X connection, which keeps the last
    // bytes it sent; also when the clipboard has since gone to another program.
    overwriteX11Queue();
}

} // namespace tarnwell
