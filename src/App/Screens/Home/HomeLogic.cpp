/*
 * Turns the central state's published values (strings and variant maps) into what the home screen
 * shows, through static functions that QML reaches on one singleton. Balance text is read by
 * unitsOf into a BigUInt and written back by textOf, so any amount reaching Format::tokenAmount or
 * Format::fiatLine is plain digits. tokenRows and nativeRow build one map per balance row, and
 * lowOnGas compares the native balance with a per-network threshold. activity copies each history
 * record of one network and adds its display lines, using shortAddress and activityDate.
 */
#include "App/Screens/Home/HomeLogic.h"

#include "App/Format.h"
#include "Models/Network.h"
#include "Models/Token.h"
#include "Utils/BigUInt.h"

#include <QDateTime>
#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace tarnwell {

namespace {

// Digits only; anything else reads as zero so a damaged value never passes for a balance.
BigUInt unitsOf(const QString& text)
{
    // Empty text gives zero; "007" gives 7, which textOf writes as "7".
    BigUInt value = 0;
    if (text.isEmpty()) return value;
    for (QChar c : text) {
        // One stray character, as in "12a", or a sign or decimal point, makes the whole value zero
        // rather than the digits read so far.
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QString textOf(const BigUInt& value) { return QString::fromStdString(value.str()); }

// The native balance (wei, decimal text) below which sends may fail for want of gas.
QString gasThreshold(const QString& network)
{
    // An unknown network name gives no threshold, which lowOnGas reads as never low.
    const auto parsed = networkFromRawValue(network.toStdString());
    if (!parsed) return {};
    switch (*parsed) {
    case Network::ethereum: return QStringLiteral("1000000000000000");
    case Network::polygon:
    case Network::bnb:
    case Network::avalanche:
    case Network::gnosis: return QStringLiteral("5000000000000000");
    case Network::arbitrum:
    case Network::optimism:
    case Network::baseSepolia:
    case Network::baseMainnet:
    case Network::linea:
    case Network::scroll: return QStringLiteral("30000000000000");
    }
    // Reached only if the parsed value matches no case above.
    return {};
}

} // namespace

HomeLogic::HomeLogic(QObject* parent) : QObject(parent) { }

QString HomeLogic::shortAddress(const QString& address)
{
    // size() counts UTF-16 units, so "0x" plus 40 hex digits is shortened and any other length is
    // returned unchanged.
    if (address.size() != 42) return address;
    // A 42-character address keeps its first six and last four characters around one ellipsis,
    // eleven characters in all.
    return address.left(6) + QChar(0x2026) + address.right(4);
}

bool HomeLogic::lowOnGas(const QString& network, const QString& nativeWei, bool balancesLoaded)
{
    const QString threshold = gasThreshold(network);
    // Both checks come before any parsing: no verdict until a load succeeded, and none for a
    // network without a threshold.
    if (!balancesLoaded || threshold.isEmpty()) return false;
    // A strict comparison, so a balance equal to the threshold is not low; unreadable balance text
    // counts as zero and so is low.
    return unitsOf(nativeWei) < unitsOf(threshold);
}

QString HomeLogic::gasWarning(const QString& network)
{
    const QString symbol = Format::nativeSymbol(network);
    return symbol + QStringLiteral(" balance is very low. Gas is paid in ") + symbol
         + QStringLiteral(" — sends may fail until you top up.");
}

QVariantList HomeLogic::tokenRows(const QString& network, const QVariantMap& balances, const QVariantMap& prices,
                                  bool pricesEnabled, const QString& currency)
{
    QVariantList rows;
    const auto parsed = networkFromRawValue(network.toStdString());
    // An unknown network gives no rows at all.
    if (!parsed) return rows;
    const QVariantMap tokens = balances.value(QStringLiteral("tokens")).toMap();
    for (const Token& token : Token::available(*parsed)) {
        const QString symbol = QString::fromStdString(token.symbol);
        // A symbol missing from `tokens` reads as empty text and so shows as "0".
        const QString units = textOf(unitsOf(tokens.value(symbol).toString()));
        const int decimals = int(token.decimals);
        // Only the token whose symbol is exactly "USDC" is drawn large; every other row is drawn
        // at normal size.
        rows.append(QVariantMap{
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("name"), QString::fromStdString(token.name)},
            {QStringLiteral("amount"), Format::tokenAmount(units, decimals, 6)},
            {QStringLiteral("fiat"), Format::fiatLine(units, decimals, symbol, prices, pricesEnabled, currency)},
            {QStringLiteral("large"), symbol == QStringLiteral("USDC")},
        });
    }
    return rows;
}

QVariantMap HomeLogic::nativeRow(const QString& network, const QVariantMap& balances, const QVariantMap& prices,
                                 bool pricesEnabled, const QString& currency)
{
    const QString symbol = Format::nativeSymbol(network);
    // Unlike tokenRows, the network is not checked here, and the native coin always uses 18
    // decimals.
    const QString wei = textOf(unitsOf(balances.value(QStringLiteral("native")).toString()));
    return {
        {QStringLiteral("label"), symbol + QStringLiteral(" (gas)")},
        {QStringLiteral("amount"), Format::tokenAmount(wei, 18, 6) + u' ' + symbol},
        {QStringLiteral("fiat"), Format::fiatLine(wei, 18, symbol, prices, pricesEnabled, currency)},
    };
}

QString HomeLogic::activityDate(const QDateTime& date, const QString& locale, const QString& timeZone)
{
    // An invalid date gives an empty string, so the second line then ends with the separator.
    if (!date.isValid()) return {};
    // An empty name means ICU's default locale; any other name is passed to ICU as UTF-8.
    const icu::Locale where = locale.isEmpty() ? icu::Locale::getDefault() : icu::Locale(locale.toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, where));
    if (!format) // no ICU data for it: Qt's own short form rather than no date
        return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
    // Without a name the formatter keeps ICU's default time zone; adoptTimeZone takes ownership of
    // the zone it is given.
    if (!timeZone.isEmpty()) {
        const QByteArray id = timeZone.toUtf8();
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    }
    icu::UnicodeString text;
    // ICU dates are milliseconds since the epoch, the same unit Qt returns.
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

QVariantList HomeLogic::activity(const QVariantList& history, const QString& network)
{
    QVariantList rows;
    for (const QVariant& entry : history) {
        // A copy, so each row keeps the record's own keys and adds the four display keys to them.
        QVariantMap record = entry.toMap();
        // Only an exact match on the network string is kept; records with no network are dropped.
        if (record.value(QStringLiteral("network")).toString() != network) continue;
        const QString status = record.value(QStringLiteral("status")).toString();
        const QDateTime date = record.value(QStringLiteral("date")).toDateTime();
        record.insert(QStringLiteral("firstLine"), QStringLiteral("Sent ")
                                                       + record.value(QStringLiteral("displayAmount")).toString() + u' '
                                                       + record.value(QStringLiteral("tokenSymbol")).toString());
        record.insert(QStringLiteral("secondLine"),
                      QStringLiteral("to ") + shortAddress(record.value(QStringLiteral("recipient")).toString())
                          + QStringLiteral(" \u00B7 ") + activityDate(date));
        // Any status other than "confirmed" or "failed", including a missing one, shows as
        // pending: clock and orange.
        record.insert(QStringLiteral("icon"), status == QStringLiteral("confirmed")
                                                  ? QStringLiteral("checkmark.circle.fill")
                                              : status == QStringLiteral("failed") ? QStringLiteral("xmark.circle.fill")
                                                                                   : QStringLiteral("clock"));
        record.insert(QStringLiteral("tone"), status == QStringLiteral("confirmed") ? QStringLiteral("green")
                                              : status == QStringLiteral("failed")  ? QStringLiteral("red")
                                                                                    : QStringLiteral("orange"));
        rows.append(record);
    }
    return rows;
}

} // namespace tarnwell
