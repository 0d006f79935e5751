#include "App/NetworkInfo.h"

#include "Models/Network.h"

namespace tarnwell {

namespace {

const ChainConfig* configOf(const QString& network)
{
    const auto parsed = networkFromRawValue(network.toStdString());
    return parsed ? &networkConfig(*parsed) : nullptr;
}

} // namespace

NetworkInfo::NetworkInfo(QObject* parent) : QObject(parent) {}

QString NetworkInfo::displayName(const QString& network)
{
    const ChainConfig* config = configOf(network);
    return config ? QString::fromStdString(config->displayName) : QString();
}

bool NetworkInfo::isTestnet(const QString& network)
{
    const ChainConfig* config = configOf(network);
    return config && config->isTestnet;
}

QString NetworkInfo::nativeSymbol(const QString& network)
{
    const ChainConfig* config = configOf(network);
    return config ? QString::fromStdString(config->nativeSymbol) : QString();
}

QString NetworkInfo::chainID(const QString& network)
{
    const ChainConfig* config = configOf(network);
    return config ? QString::fromStdString(config->chainID.str()) : QString();
}

QString NetworkInfo::explorerAddressURL(const QString& network, const QString& address)
{
    const auto parsed = networkFromRawValue(network.toStdString());
    if (!parsed)
        return {};
    return QString::fromStdString(tarnwell::explorerAddressURL(*parsed, address.toStdString()));
}

QString NetworkInfo::badgeText(const QString& network)
{
    const QString name = displayName(network);
    return isTestnet(network) ? QStringLiteral("TESTNET \u00B7 ") + name : name;
}

} // namespace tarnwell
