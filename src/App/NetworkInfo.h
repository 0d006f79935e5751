#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwell {

// What the screens show of an EVM network, looked up by its string form ("baseSepolia").
// An unknown string form reads as empty text / false.
class NetworkInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NetworkInfo(QObject* parent = nullptr);

    Q_INVOKABLE static QString displayName(const QString& network);
    Q_INVOKABLE static bool isTestnet(const QString& network);
    Q_INVOKABLE static QString nativeSymbol(const QString& network);
    // Base 10.
    Q_INVOKABLE static QString chainID(const QString& network);
    // The explorer's page of an address on that network.
    Q_INVOKABLE static QString explorerAddressURL(const QString& network, const QString& address);
    // "TESTNET · Base Sepolia" on a test network, else the display name alone.
    Q_INVOKABLE static QString badgeText(const QString& network);
};

} // namespace tarnwell
