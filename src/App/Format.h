#pragma once

#include "Utils/BigUInt.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <string>

class QQmlEngine;
class QJSEngine;

namespace tarnwell {

class Decimal;

// A UTF-8 text of the core (a service's message, a formatted amount) as the interface's string.
inline QString q(const std::string& text) { return QString::fromStdString(text); }

// Small formatting and lookup helpers for the screens and their controllers.
class Format : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static Format* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Base units -> whole units; extra fraction digits dropped, not rounded.
    // maxFractionDigits < 0: all digits. Negative decimals give "".
    static QString tokenAmount(const BigUInt& units, int decimals, int maxFractionDigits = -1);
    // "≈ " and the fiat value of `units`, or "" when no line is to be shown (fiat values off,
    // zero amount, no price for the symbol). `prices` is AppState::fiatPrices(), by symbol.
    static QString fiatLine(const BigUInt& units, int decimals, const std::string& symbol,
                            const std::map<std::string, Decimal>& prices, bool pricesEnabled,
                            const std::string& currency);

    // A failed save's line: why it failed, what holds meanwhile ("Sends stay listed"), and that
    // saving is tried again; "" while saving works (no failure).
    static QString saveFailureLine(const QString& failure, const QString& meanwhile);
    // That line for a failed write of the preferences (`AppState.preferencesSaveError`).
    Q_INVOKABLE static QString preferencesSaveLine(const QString& failure);

    // EVM networks by string form.
    Q_INVOKABLE static bool isTestnet(const QString& network);
    Q_INVOKABLE static QString explorerAddressURL(const QString& network, const QString& address);

    // The image source of an address's QR code (served by the "qr" image provider).
    Q_INVOKABLE static QString qrSource(const QString& text);
};

} // namespace tarnwell
