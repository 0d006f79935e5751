#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwell {

// What the badge and the receive screen show of an EVM network, by its string form ("baseSepolia").
// An unknown string form reads as empty text / false.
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
