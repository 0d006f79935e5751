#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarnwell {

// What the screens show of a network, so that no view spells a network's name itself.
// EVM networks go by their string form ("baseSepolia"); the chain screens' networks by the
// chain ("bitcoin", "solana", "ton", "tron", "xrpl"), named as the chain's service names them
// (a chain screen's current network also by its controller's networkName).
// An unknown string form or chain reads as empty text / an empty list.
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

    // A chain's networks, its main network first: [{value: "mainnet", name: "TON"}, …].
    Q_INVOKABLE static QVariantList chainNetworks(const QString& chain);
    // The chain's own name, the one its main network carries ("XRP Ledger").
    Q_INVOKABLE static QString chainName(const QString& chain);
};

} // namespace tarnwell
