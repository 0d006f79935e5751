#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwell {

// What the screens show of an EVM network, so that no view spells a network's name itself.
// Networks go by their string form ("baseSepolia"); an unknown one reads as empty text. (A
// chain screen's networks are its controller's: networkName, networkNames, chainName.)
class NetworkInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NetworkInfo(QObject* parent = nullptr);

    // Base 10.
    Q_INVOKABLE static QString chainID(const QString& network);
    // "TESTNET · Base Sepolia" on a test network, else the display name alone.
    Q_INVOKABLE static QString badgeText(const QString& network);
};

} // namespace tarnwell
