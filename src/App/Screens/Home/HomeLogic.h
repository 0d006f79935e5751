#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnwell {

// What the home screen computes from the central state's published values: the short
// address, the balance rows with their fiat lines, the low-gas verdict and the activity list.
class HomeLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit HomeLogic(QObject* parent = nullptr);

    // First six characters, "…" and the last four of a 42-character address; anything else whole.
    Q_INVOKABLE static QString shortAddress(const QString& address);
    // Whether the native balance (wei, decimal text) is below the network's threshold, under
    // which sends may fail for want of gas. Never before the first successful load; a balance
    // equal to the threshold is enough.
    Q_INVOKABLE static bool lowOnGas(const QString& network, const QString& nativeWei, bool balancesLoaded);
    Q_INVOKABLE static QString gasWarning(const QString& network);
    // One row per token of the network: {symbol, name, amount, fiat, large}. `balances` is
    // AppState.balances; a token without an entry shows zero.
    Q_INVOKABLE static QVariantList tokenRows(const QString& network, const QVariantMap& balances,
                                              const QVariantMap& prices, bool pricesEnabled, const QString& currency);
    // {label, amount, fiat} of the native coin.
    Q_INVOKABLE static QVariantMap nativeRow(const QString& network, const QVariantMap& balances,
                                             const QVariantMap& prices, bool pricesEnabled, const QString& currency);
    // A record's date in the abbreviated date style with the shortened time, in the locale's
    // own form ("Dec 16, 2026, 3:20 PM" in English). Empty names mean the process' locale and
    // time zone; tests name fixed ones.
    static QString activityDate(const QDateTime& date, const QString& locale = {}, const QString& timeZone = {});
    // The records of `network`, in the history's order, each with its two lines and status icon.
    Q_INVOKABLE static QVariantList activity(const QVariantList& history, const QString& network);
};

} // namespace tarnwell
