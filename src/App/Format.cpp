#include "App/Format.h"

#include "Models/Network.h"
#include "Models/TokenAmount.h"
#include "Services/PriceService.h"
#include "Utils/BigUInt.h"
#include "Utils/Decimal.h"

#include <QUrl>

namespace tarnwell {

namespace {

std::optional<EvmNetwork> networkNamed(const QString& name) { return networkFromRawValue(name.toStdString()); }
QString q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

Format* Format::create(QQmlEngine*, QJSEngine*) { return new Format(); }

QString Format::tokenAmount(const QString& units, int decimals, int maxFractionDigits)
{
    const auto value = bigint::parseDecimal(units.toStdString());
    if (!value || decimals < 0) return {};
    std::optional<unsigned> limit;
    if (maxFractionDigits >= 0) limit = static_cast<unsigned>(maxFractionDigits);
    return q(TokenAmount::format(*value, static_cast<unsigned>(decimals), limit));
}

QString Format::fiatLine(const QString& units, int decimals, const QString& symbol, const QVariantMap& prices,
                         bool pricesEnabled, const QString& currency)
{
    if (!pricesEnabled || !prices.contains(symbol)) return {};
    const auto amount = bigint::parseDecimal(units.toStdString());
    const auto price = Decimal::parse(prices.value(symbol).toString().toStdString());
    if (!amount || *amount == 0 || !price) return {};
    const Decimal value = PriceService::fiatValue(*amount, decimals, *price);
    return QStringLiteral("≈ ") + q(PriceService::formatFiat(value, currency.toStdString()));
}

QString Format::networkDisplayName(const QString& network)
{
    const auto n = networkNamed(network);
    return n ? q(networkConfig(*n).displayName) : QString();
}

QString Format::nativeSymbol(const QString& network)
{
    const auto n = networkNamed(network);
    return n ? q(networkConfig(*n).nativeSymbol) : QString();
}

bool Format::isTestnet(const QString& network)
{
    const auto n = networkNamed(network);
    return n && networkConfig(*n).isTestnet;
}

QString Format::explorerAddressURL(const QString& network, const QString& address)
{
    const auto n = networkNamed(network);
    return n ? q(tarnwell::explorerAddressURL(*n, address.toStdString())) : QString();
}

QString Format::qrSource(const QString& text)
{
    return QStringLiteral("image://qr/") + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace tarnwell
