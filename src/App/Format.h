#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnwell {

// Small formatting and lookup helpers for the screens and their controllers. Amounts travel
// as decimal text.
class Format : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static Format* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Base units (decimal text) -> whole units; extra fraction digits dropped, not rounded.
    // maxFractionDigits < 0: all digits. Unreadable units give "".
    static QString tokenAmount(const QString& units, int decimals, int maxFractionDigits = -1);
    // "≈ " and the fiat value of `units`, or "" when no line is to be shown (fiat values off,
    // zero amount, no price for the symbol). `prices` is AppState.fiatPrices.
    static QString fiatLine(const QString& units, int decimals, const QString& symbol, const QVariantMap& prices,
                            bool pricesEnabled, const QString& currency);

    // EVM networks by string form.
    static QString networkDisplayName(const QString& network);
    static QString nativeSymbol(const QString& network);
    Q_INVOKABLE static bool isTestnet(const QString& network);
    Q_INVOKABLE static QString explorerAddressURL(const QString& network, const QString& address);

    // The image source of an address's QR code (served by the "qr" image provider).
    Q_INVOKABLE static QString qrSource(const QString& text);
};

} // namespace tarnwell
