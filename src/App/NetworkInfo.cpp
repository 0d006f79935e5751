/*
 * Reads an EVM network's chain configuration from the network's string form. It gives either the
 * chain ID in base 10 or the badge text. A name that does not parse gives empty text.
 */
#include "App/NetworkInfo.h"

#include "Chains/Ethereum/Network.h"

namespace tarnwell {

NetworkInfo::NetworkInfo(QObject* parent) : QObject(parent) { }

QString NetworkInfo::chainID(const QString& network)
{
    const auto parsed = networkFromRawValue(network.toStdString());
    return parsed ? QString::number(networkConfig(*parsed).chainID) : QString();
}

QString NetworkInfo::badgeText(const QString& network)
{
    const auto parsed = networkFromRawValue(network.toStdString());
    if (!parsed) return {};
    const ChainConfig& config = networkConfig(*parsed);
    const QString name = QString::fromStdString(config.displayName);
    return config.isTestnet ? QStringLiteral("TESTNET \u00B7 ") + name : name;
}

} // namespace tarnwell
