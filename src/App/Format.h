#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnwell {

// Small formatting and lookup helpers for the screens. Amounts travel as decimal text.
class Format : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static Format* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Base units (decimal text) -> whole units; extra fraction digits dropped, not rounded.
    // maxFractionDigits < 0: all digits. Unreadable units give "".
    Q_INVOKABLE static QString tokenAmount(const QString& units, int decimals, int maxFractionDigits = -1);
    // Whole-unit text -> base units as decimal text; "" when it does not parse.
    Q_INVOKABLE static QString parseTokenAmount(const QString& text, int decimals);
    // "≈ " and the fiat value of `units`, or "" when no line is to be shown (fiat values off,
    // zero amount, no price for the symbol). `prices` is AppState.fiatPrices.
    Q_INVOKABLE static QString fiatLine(const QString& units, int decimals, const QString& symbol,
                                        const QVariantMap& prices, bool pricesEnabled, const QString& currency);
    // The fiat text of a whole-unit decimal value in `currency`.
    Q_INVOKABLE static QString fiat(const QString& value, const QString& currency);
    Q_INVOKABLE static QStringList fiatOptions();

    // EVM networks by string form.
    Q_INVOKABLE static QStringList networks();
    Q_INVOKABLE static QString networkDisplayName(const QString& network);
    Q_INVOKABLE static QString nativeSymbol(const QString& network);
    Q_INVOKABLE static bool isTestnet(const QString& network);
    Q_INVOKABLE static QString explorerTxURL(const QString& network, const QString& hash);
    Q_INVOKABLE static QString explorerAddressURL(const QString& network, const QString& address);
    Q_INVOKABLE static QString rpcOverrideKey(const QString& network);
    // The network's assets in display order: tokens, then the native coin. Each entry:
    // {id, symbol, name, decimals, isNative, contract}.
    Q_INVOKABLE static QVariantList assets(const QString& network);

    // {kind: "valid" | "validNoChecksum" | "invalid", checksummed}
    Q_INVOKABLE static QVariantMap validateAddress(const QString& text);

    // The image source of an address's QR code (served by the "qr" image provider).
    Q_INVOKABLE static QString qrSource(const QString& text);
};

} // namespace tarnwell
