#include "App/NetworkInfo.h"

#include "App/Format.h"
#include "Chains/Bitcoin/Network.h"
#include "Chains/Solana/Network.h"
#include "Chains/TON/Network.h"
#include "Chains/Tron/Network.h"
#include "Chains/XRPL/Network.h"
#include "Models/Network.h"

#include <QVariantMap>

#include <string>
#include <utility>
#include <vector>

namespace tarnwell {

namespace {

struct NamedNetwork {
    std::string value;
    std::string name;
};

// A chain's networks as its network class names them, in its own order (main network first).
template <class ChainNetwork>
std::vector<NamedNetwork> describeAll()
{
    std::vector<NamedNetwork> named;
    for (const ChainNetwork network : ChainNetwork::allCases())
        named.push_back(NamedNetwork{std::string(network.rawValue()), std::string(network.displayName())});
    return named;
}

std::vector<NamedNetwork> networksOf(const QString& chain)
{
    if (chain == QLatin1String("bitcoin")) return describeAll<btc::Network>();
    if (chain == QLatin1String("solana")) return describeAll<sol::Network>();
    if (chain == QLatin1String("ton")) return describeAll<ton::Network>();
    if (chain == QLatin1String("tron")) return describeAll<tron::Network>();
    if (chain == QLatin1String("xrpl")) return describeAll<xrpl::Network>();
    return {};
}

} // namespace

NetworkInfo::NetworkInfo(QObject* parent) : QObject(parent) { }

QString NetworkInfo::chainID(const QString& network)
{
    const auto parsed = networkFromRawValue(network.toStdString());
    return parsed ? QString::number(networkConfig(*parsed).chainID) : QString();
}

QString NetworkInfo::badgeText(const QString& network)
{
    const QString name = Format::networkDisplayName(network);
    return Format::isTestnet(network) ? QStringLiteral("TESTNET \u00B7 ") + name : name;
}

QVariantList NetworkInfo::chainNetworks(const QString& chain)
{
    QVariantList list;
    for (const NamedNetwork& network : networksOf(chain))
        list.append(QVariantMap{{QStringLiteral("value"), QString::fromStdString(network.value)},
                                {QStringLiteral("name"), QString::fromStdString(network.name)}});
    return list;
}

QString NetworkInfo::chainName(const QString& chain)
{
    const auto networks = networksOf(chain);
    return networks.empty() ? QString() : QString::fromStdString(networks.front().name);
}

} // namespace tarnwell
