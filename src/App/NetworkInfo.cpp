#include "App/NetworkInfo.h"

#include "App/Format.h"
#include "Chains/Bitcoin/Network.h"
#include "Models/Network.h"
#include "Services/SolanaService.h"
#include "Services/TONService.h"
#include "Services/TronService.h"
#include "Services/XRPLService.h"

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

template <class Range, class Describe>
std::vector<NamedNetwork> describeAll(const Range& networks, Describe describe)
{
    std::vector<NamedNetwork> named;
    for (const auto& network : networks) named.push_back(describe(network));
    return named;
}

// Each chain's networks as its service names them, in the service's own order (main network first).
std::vector<NamedNetwork> networksOf(const QString& chain)
{
    if (chain == QLatin1String("bitcoin"))
        return describeAll(btc::Network::allCases(), [](btc::Network n) {
            return NamedNetwork{std::string(n.rawValue()), std::string(n.displayName())};
        });
    if (chain == QLatin1String("solana"))
        return describeAll(SolanaService::SOLNetwork::allCases(), [](SolanaService::SOLNetwork n) {
            return NamedNetwork{std::string(n.rawValue()), std::string(n.displayName())};
        });
    if (chain == QLatin1String("ton"))
        return describeAll(TONService::TONNetwork::allCases(), [](TONService::TONNetwork n) {
            return NamedNetwork{std::string(n.rawValue()), std::string(n.displayName())};
        });
    if (chain == QLatin1String("tron"))
        return describeAll(TronService::TronNetwork::allCases(), [](TronService::TronNetwork n) {
            return NamedNetwork{std::string(n.rawValue()), std::string(n.displayName())};
        });
    if (chain == QLatin1String("xrpl"))
        return describeAll(XRPLService::XRPLNetwork::allCases(), [](XRPLService::XRPLNetwork n) {
            return NamedNetwork{std::string(n.rawValue()), std::string(n.displayName())};
        });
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
