/*
 * Turns core values into interface text: token amounts, fiat lines from a price table,
 * save-failure notices, network lookups by string form and QR image sources. Every helper is
 * static and keeps no state. The network helpers parse the name first and give false or empty text
 * for a name they do not know.
 */
#include "App/Format.h"

#include "Chains/Ethereum/Network.h"
#include "Models/TokenAmount.h"
#include "Services/PriceService.h"
#include "Utils/BigUInt.h"
#include "Utils/Decimal.h"

#include <QUrl>

namespace tarnwell {

namespace {

std::optional<EvmNetwork> networkNamed(const QString& name) { return networkFromRawValue(name.toStdString()); }

} // namespace

Format* Format::create(QQmlEngine*, QJSEngine*) { return new Format(); }

QString Format::tokenAmount(const BigUInt& units, int decimals, int maxFractionDigits)
{
    // Refused before the unsigned cast, where a negative count would wrap to a huge one.
    if (decimals < 0) return {};
    std::optional<unsigned> limit;
    // A negative maxFractionDigits leaves the limit empty, so every fraction digit is kept.
    if (maxFractionDigits >= 0) limit = static_cast<unsigned>(maxFractionDigits);
    return q(TokenAmount::format(units, static_cast<unsigned>(decimals), limit));
}

QString Format::fiatLine(const BigUInt& units, int decimals, const std::string& symbol,
                         const std::map<std::string, Decimal>& prices, bool pricesEnabled, const std::string& currency)
{
    // A zero amount gives no line even when a price is known, so an empty balance shows no "≈ 0".
    if (!pricesEnabled || units == 0) return {};
    const auto price = prices.find(symbol);
    if (price == prices.end()) return {};
    const Decimal value = PriceService::fiatValue(units, decimals, price->second);
    return QStringLiteral("≈ ") + q(PriceService::formatFiat(value, currency));
}

QString Format::saveFailureLine(const QString& failure, const QString& meanwhile)
{
    // An empty failure is returned as it is: there is no line while saving works.
    if (failure.isEmpty()) return failure;
    return failure + u' ' + meanwhile
         + QStringLiteral(" until the app quits; saving is tried again with the next change.");
}

QString Format::preferencesSaveLine(const QString& failure)
{
    return saveFailureLine(failure, QStringLiteral("The change holds"));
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
