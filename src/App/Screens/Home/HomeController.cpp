#include "App/Screens/Home/HomeController.h"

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
    BigUInt value = 0;
    if (text.isEmpty()) return value;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QString textOf(const BigUInt& value) { return QString::fromStdString(value.str()); }

// The native balance (wei, decimal text) below which sends may fail for want of gas.
QString gasThreshold(const QString& network)
{
    const auto parsed = networkFromRawValue(network.toStdString());
    if (!parsed) return {};
    switch (*parsed) {
    case EvmNetwork::ethereum: return QStringLiteral("1000000000000000");
    case EvmNetwork::polygon:
    case EvmNetwork::bnb:
    case EvmNetwork::avalanche:
    case EvmNetwork::gnosis: return QStringLiteral("5000000000000000");
    case EvmNetwork::arbitrum:
    case EvmNetwork::optimism:
    case EvmNetwork::baseSepolia:
    case EvmNetwork::baseMainnet:
    case EvmNetwork::linea:
    case EvmNetwork::scroll: return QStringLiteral("30000000000000");
    }
    return {};
}

} // namespace

HomeController::HomeController(QObject* parent) : QObject(parent) { }

void HomeController::setAppState(AppState* state)
{
    if (appState_ == state) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    appState_ = state;
    if (state) {
        const auto follow = [&](void (AppState::*changed)(), std::initializer_list<void (HomeController::*)()> mine) {
            for (const auto signal : mine) connections_.append(connect(state, changed, this, signal));
        };
        follow(&AppState::networkChanged, {&HomeController::accountChanged, &HomeController::rowsChanged,
                                           &HomeController::gasChanged, &HomeController::activityChanged});
        follow(&AppState::addressChanged, {&HomeController::accountChanged});
        follow(&AppState::balancesChanged, {&HomeController::rowsChanged, &HomeController::gasChanged});
        follow(&AppState::fiatPricesChanged, {&HomeController::rowsChanged});
        follow(&AppState::pricesEnabledChanged, {&HomeController::rowsChanged});
        follow(&AppState::fiatCurrencyChanged, {&HomeController::rowsChanged});
        follow(&AppState::balancesLoadedChanged, {&HomeController::loadChanged, &HomeController::gasChanged});
        follow(&AppState::balanceErrorChanged, {&HomeController::loadChanged});
        follow(&AppState::endpointPassedOverChanged, {&HomeController::loadChanged});
        follow(&AppState::historyChanged, {&HomeController::activityChanged});
        follow(&AppState::historySaveErrorChanged, {&HomeController::historySaveLineChanged});
    }
    emit appStateChanged();
    for (const auto signal :
         {&HomeController::accountChanged, &HomeController::loadChanged, &HomeController::rowsChanged,
          &HomeController::gasChanged, &HomeController::activityChanged, &HomeController::historySaveLineChanged})
        emit(this->*signal)();
}

QString HomeController::network() const { return appState_ ? appState_->networkQml() : QString(); }

QString HomeController::address() const { return appState_ ? appState_->addressQml().toString() : QString(); }

QString HomeController::fullHistoryURL() const { return Format::explorerAddressURL(network(), address()); }

bool HomeController::balancesLoaded() const { return appState_ && appState_->balancesLoaded(); }

bool HomeController::balanceFailed() const { return appState_ && !appState_->balanceErrorQml().isNull(); }

QString HomeController::balanceError() const { return appState_ ? appState_->balanceErrorQml().toString() : QString(); }

QString HomeController::endpointLineNow() const
{
    const std::optional<std::string> reason = appState_ ? appState_->endpointPassedOver() : std::nullopt;
    return endpointLine(reason ? QString::fromStdString(*reason) : QString());
}

QList<TokenRow> HomeController::tokenRowsNow() const
{
    if (!appState_) return {};
    return tokenRows(network(), appState_->balancesQml(), appState_->fiatPricesQml(), appState_->pricesEnabled(),
                     appState_->fiatCurrencyQml());
}

NativeRow HomeController::nativeRowNow() const
{
    if (!appState_) return nativeRow({}, {}, {}, false, {});
    return nativeRow(network(), appState_->balancesQml(), appState_->fiatPricesQml(), appState_->pricesEnabled(),
                     appState_->fiatCurrencyQml());
}

bool HomeController::lowOnGasNow() const
{
    if (!appState_) return false;
    return lowOnGas(network(), appState_->balancesQml().value(QStringLiteral("native")).toString(),
                    appState_->balancesLoaded());
}

QList<ActivityRow> HomeController::activityNow() const
{
    return appState_ ? activity(appState_->historyQml(), network()) : QList<ActivityRow>();
}

QString HomeController::historySaveLine() const
{
    const QString error = appState_ ? appState_->historySaveErrorQml() : QString();
    if (error.isEmpty()) return error;
    return error
         + QStringLiteral(" Sends stay listed until the app quits; saving is tried again with the next change.");
}

void HomeController::setSheet(Sheet sheet)
{
    if (sheet_ == sheet) return;
    sheet_ = sheet;
    emit sheetChanged();
}

QString HomeController::chainName(Sheet sheet)
{
    switch (sheet) {
    case Bitcoin: return mainnetNameOf<btc::Network>();
    case Solana: return mainnetNameOf<sol::Network>();
    case Tron: return mainnetNameOf<tron::Network>();
    case XRPL: return mainnetNameOf<xrpl::Network>();
    case TON: return mainnetNameOf<ton::Network>();
    case NoSheet:
    case Send:
    case Receive:
    case Settings: break;
    }
    return {};
}

void HomeController::refresh()
{
    if (appState_) appState_->refreshBalances();
}

void HomeController::lock()
{
    if (appState_) appState_->lock();
}

QString HomeController::shortAddress(const QString& address)
{
    if (address.size() != 42) return address;
    return address.left(6) + QChar(0x2026) + address.right(4);
}

bool HomeController::lowOnGas(const QString& network, const QString& nativeWei, bool balancesLoaded)
{
    const QString threshold = gasThreshold(network);
    if (!balancesLoaded || threshold.isEmpty()) return false;
    return unitsOf(nativeWei) < unitsOf(threshold);
}

QString HomeController::gasWarning(const QString& network)
{
    const QString symbol = Format::nativeSymbol(network);
    return symbol + QStringLiteral(" balance is very low. Gas is paid in ") + symbol
         + QStringLiteral(" — sends may fail until you top up.");
}

QString HomeController::endpointLine(const QString& reason)
{
    if (reason.isEmpty()) return reason;
    return reason + QStringLiteral(" The built-in endpoints are used instead.");
}

QList<TokenRow> HomeController::tokenRows(const QString& network, const QVariantMap& balances,
                                          const QVariantMap& prices, bool pricesEnabled, const QString& currency)
{
    QList<TokenRow> rows;
    const auto parsed = networkFromRawValue(network.toStdString());
    if (!parsed) return rows;
    const QVariantMap tokens = balances.value(QStringLiteral("tokens")).toMap();
    for (const Token& token : Token::available(*parsed)) {
        const QString symbol = QString::fromStdString(token.symbol);
        const QString units = textOf(unitsOf(tokens.value(symbol).toString()));
        const int decimals = int(token.decimals);
        rows.append(TokenRow{
            .symbol = symbol,
            .name = QString::fromStdString(token.name),
            .amount = Format::tokenAmount(units, decimals, 6),
            .fiat = Format::fiatLine(units, decimals, symbol, prices, pricesEnabled, currency),
            .large = symbol == QStringLiteral("USDC"),
        });
    }
    return rows;
}

NativeRow HomeController::nativeRow(const QString& network, const QVariantMap& balances, const QVariantMap& prices,
                                    bool pricesEnabled, const QString& currency)
{
    const QString symbol = Format::nativeSymbol(network);
    const QString wei = textOf(unitsOf(balances.value(QStringLiteral("native")).toString()));
    return NativeRow{
        .label = symbol + QStringLiteral(" (gas)"),
        .amount = Format::tokenAmount(wei, 18, 6) + u' ' + symbol,
        .fiat = Format::fiatLine(wei, 18, symbol, prices, pricesEnabled, currency),
    };
}

QString HomeController::activityDate(const QDateTime& date, const QString& locale, const QString& timeZone)
{
    if (!date.isValid()) return {};
    const icu::Locale where = locale.isEmpty() ? icu::Locale::getDefault() : icu::Locale(locale.toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, where));
    if (!format) // no ICU data for it: Qt's own short form rather than no date
        return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
    if (!timeZone.isEmpty()) {
        const QByteArray id = timeZone.toUtf8();
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    }
    icu::UnicodeString text;
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

QList<ActivityRow> HomeController::activity(const QVariantList& history, const QString& network)
{
    QList<ActivityRow> rows;
    for (const QVariant& entry : history) {
        const QVariantMap record = entry.toMap();
        if (record.value(QStringLiteral("network")).toString() != network) continue;
        const QString status = record.value(QStringLiteral("status")).toString();
        const QDateTime date = record.value(QStringLiteral("date")).toDateTime();
        const bool confirmed = status == QStringLiteral("confirmed");
        const bool failed = status == QStringLiteral("failed");
        rows.append(ActivityRow{
            .id = record.value(QStringLiteral("id")).toString(),
            .firstLine = QStringLiteral("Sent ") + record.value(QStringLiteral("displayAmount")).toString() + u' '
                       + record.value(QStringLiteral("tokenSymbol")).toString(),
            .secondLine = QStringLiteral("to ") + shortAddress(record.value(QStringLiteral("recipient")).toString())
                        + QStringLiteral(" \u00B7 ") + activityDate(date),
            .icon = confirmed ? QStringLiteral("checkmark.circle.fill")
                  : failed    ? QStringLiteral("xmark.circle.fill")
                              : QStringLiteral("clock"),
            .tone = confirmed ? Green
                  : failed    ? Red
                              : Orange,
            .explorerURL = record.value(QStringLiteral("explorerURL")).toString(),
        });
    }
    return rows;
}

} // namespace tarnwell
