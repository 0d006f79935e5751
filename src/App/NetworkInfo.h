#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarnwell {

// What the screens show of a network, so that no view spells a network's name itself.
// EVM networks go by their string form ("baseSepolia"); the networks of the chain screens by
// the chain ("bitcoin", "solana", "ton", "tron", "xrpl") and their string form ("testnet").
// An unknown string form reads as empty text / false / an empty list.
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
    // The display name of one of a chain's networks ("Tron Nile").
    Q_INVOKABLE static QString chainNetworkName(const QString& chain, const QString& network);
    // The chain's own name, the one its main network carries ("XRP Ledger").
    Q_INVOKABLE static QString chainName(const QString& chain);
};

} // namespace tarnwell
