#include "App/Format.h"

#include "Models/Asset.h"
#include "Models/Network.h"
#include "Models/TokenAmount.h"
#include "Services/PriceService.h"
#include "Utils/AddressValidator.h"
#include "Utils/BigUInt.h"
#include "Utils/Decimal.h"

#include <QUrl>

namespace tarnwell {

namespace {

std::optional<Network> networkNamed(const QString& name) { return networkFromRawValue(name.toStdString()); }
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

QString Format::parseTokenAmount(const QString& text, int decimals)
{
    if (decimals < 0) return {};
    const auto value = TokenAmount::parse(text.toStdString(), static_cast<unsigned>(decimals));
    return value ? q(bigint::toDecimal(*value)) : QString();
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

QString Format::fiat(const QString& value, const QString& currency)
{
    const auto decimal = Decimal::parse(value.toStdString());
    return decimal ? q(PriceService::formatFiat(*decimal, currency.toStdString())) : QString();
}

QStringList Format::fiatOptions()
{
    QStringList list;
    for (const char* code : PriceService::fiatOptions) list << QString::fromLatin1(code);
    return list;
}

QStringList Format::networks()
{
    QStringList list;
    for (Network network : allNetworks())
        list << QString::fromUtf8(rawValue(network).data(), static_cast<qsizetype>(rawValue(network).size()));
    return list;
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

QString Format::explorerTxURL(const QString& network, const QString& hash)
{
    const auto n = networkNamed(network);
    return n ? q(tarnwell::explorerTxURL(*n, hash.toStdString())) : QString();
}

QString Format::explorerAddressURL(const QString& network, const QString& address)
{
    const auto n = networkNamed(network);
    return n ? q(tarnwell::explorerAddressURL(*n, address.toStdString())) : QString();
}

QString Format::rpcOverrideKey(const QString& network)
{
    const auto n = networkNamed(network);
    return n ? q(tarnwell::rpcOverrideKey(*n)) : QString();
}

QVariantList Format::assets(const QString& network)
{
    QVariantList list;
    const auto n = networkNamed(network);
    if (!n) return list;
    for (const Asset& asset : Asset::available(*n)) {
        const Token* token = asset.tokenValue();
        list.push_back(QVariantMap{
            {QStringLiteral("id"), q(asset.id())},
            {QStringLiteral("symbol"), q(asset.symbol(*n))},
            {QStringLiteral("name"), q(asset.name(*n))},
            {QStringLiteral("decimals"), asset.decimals()},
            {QStringLiteral("isNative"), asset.isNative()},
            {QStringLiteral("contract"), token ? q(token->address(*n).value_or("")) : QString()},
        });
    }
    return list;
}

QVariantMap Format::validateAddress(const QString& text)
{
    const auto verdict = AddressValidator::validate(text.toStdString());
    QString kind;
    switch (verdict.kind) {
    case AddressValidator::Verdict::Kind::valid: kind = QStringLiteral("valid"); break;
    case AddressValidator::Verdict::Kind::validNoChecksum: kind = QStringLiteral("validNoChecksum"); break;
    case AddressValidator::Verdict::Kind::invalid: kind = QStringLiteral("invalid"); break;
    }
    return {{QStringLiteral("kind"), kind}, {QStringLiteral("checksummed"), q(verdict.checksummed)}};
}

QString Format::qrSource(const QString& text)
{
    return QStringLiteral("image://qr/") + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace tarnwell
