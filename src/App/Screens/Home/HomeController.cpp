/*
 * Turns the central AppState (its EVM network, address, balances, prices and send history) into
 * the text and rows the home screen shows, and maps home's sheet numbers onto the chain screens of
 * chainTable. setAppState ties each state signal to the controller's own change signals, then
 * emits all of them so the view rereads everything. Each "Now" getter reads the held state and
 * hands it to a static function (tokenRows, nativeRow, lowOnGas, activity) that formats from its
 * arguments alone, so those can also be called without a controller. Without a state, getters give
 * "", empty lists or a native row with no symbol.
 */
#include "App/Screens/Home/HomeController.h"

#include "App/Format.h"
#include "Chains/Ethereum/Balances.h"
#include "Chains/Ethereum/Network.h"
#include "Chains/Ethereum/Token.h"
#include "Chains/Ethereum/TransactionRecord.h"
#include "Utils/BigUInt.h"
#include "Utils/Decimal.h"

#include <QDateTime>
#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tarnwell {

namespace {

// The native balance (wei) below which sends may fail for want of gas.
std::optional<BigUInt> gasThreshold(EvmNetwork network)
{
    // A wei amount per network; Ethereum's 1'000'000'000'000'000 is 10^15 wei, 0.001 of the coin
    // at the 18 decimals nativeRowOf formats with.
    switch (network) {
    case EvmNetwork::ethereum: return BigUInt(1'000'000'000'000'000);
    case EvmNetwork::polygon:
    case EvmNetwork::bnb:
    case EvmNetwork::avalanche:
    case EvmNetwork::gnosis: return BigUInt(5'000'000'000'000'000);
    case EvmNetwork::arbitrum:
    case EvmNetwork::optimism:
    case EvmNetwork::baseSepolia:
    case EvmNetwork::baseMainnet:
    case EvmNetwork::linea:
    case EvmNetwork::scroll: return BigUInt(30'000'000'000'000);
    }
    // A value outside the listed cases lands here with no threshold, so lowOnGas never warns for
    // it.
    return std::nullopt;
}

// A string_view need not end in a null, so it is converted with its explicit size.
QString textOf(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// An optional text as the view reads it, "" for none.
QString textOf(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

QString nativeSymbolOf(EvmNetwork network) { return QString::fromStdString(networkConfig(network).nativeSymbol); }

// The native row and the gas warning name the coin; without a state there is none to name.
NativeRow nativeRowOf(const QString& symbol, const BigUInt& wei, const std::map<std::string, Decimal>& prices,
                      bool pricesEnabled, const std::string& currency)
{
    // The native coin is formatted from wei at 18 decimals; for a symbol S the label reads "S
    // (gas)", and with the empty symbol used without a state just " (gas)".
    return NativeRow{
        .label = symbol + QStringLiteral(" (gas)"),
        .amount = Format::tokenAmount(wei, 18, 6) + u' ' + symbol,
        .fiat = Format::fiatLine(wei, 18, symbol.toStdString(), prices, pricesEnabled, currency),
    };
}

QString gasWarningOf(const QString& symbol)
{
    return symbol + QStringLiteral(" balance is very low. Gas is paid in ") + symbol
         + QStringLiteral(" — sends may fail until you top up.");
}

} // namespace

HomeController::HomeController(QObject* parent) : QObject(parent) { }

void HomeController::setAppState(AppState* state)
{
    // Handing over the same state again emits nothing.
    if (appState_ == state) return;
    // Only connections made here are kept in connections_, so dropping them stops the previous
    // state's signals reaching this controller.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    appState_ = state;
    if (state) {
        // Connects one state signal to each listed signal of this controller; a network change
        // re-emits four, since the address, the rows, the gas threshold and the filtered activity
        // all depend on it.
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
    // Every getter now reads another state (or none), so every content signal fires once after
    // appStateChanged.
    emit appStateChanged();
    for (const auto signal :
         {&HomeController::accountChanged, &HomeController::loadChanged, &HomeController::rowsChanged,
          &HomeController::gasChanged, &HomeController::activityChanged, &HomeController::historySaveLineChanged})
        emit(this->*signal)();
}

QString HomeController::network() const { return appState_ ? textOf(rawValue(appState_->network())) : QString(); }

QString HomeController::address() const { return appState_ ? textOf(appState_->address()) : QString(); }

// Built from network() and address(), both "" without a state.
QString HomeController::fullHistoryURL() const { return Format::explorerAddressURL(network(), address()); }

bool HomeController::balancesLoaded() const { return appState_ && appState_->balancesLoaded(); }

bool HomeController::balanceFailed() const { return appState_ && appState_->balanceError().has_value(); }

QString HomeController::balanceError() const { return appState_ ? textOf(appState_->balanceError()) : QString(); }

QString HomeController::endpointLineNow() const
{
    // No reason (or no state) becomes "", which endpointLine returns unchanged, so no line shows.
    const std::optional<std::string> reason = appState_ ? appState_->endpointPassedOver() : std::nullopt;
    return endpointLine(textOf(reason));
}

QList<TokenRow> HomeController::tokenRowsNow() const
{
    if (!appState_) return {};
    return tokenRows(appState_->network(), appState_->balances(), appState_->fiatPrices(), appState_->pricesEnabled(),
                     appState_->fiatCurrency());
}

NativeRow HomeController::nativeRowNow() const
{
    // Without a state: no symbol, 0 wei and prices off, giving the " (gas)" row.
    if (!appState_) return nativeRowOf({}, 0, {}, false, {});
    return nativeRow(appState_->network(), appState_->balances(), appState_->fiatPrices(), appState_->pricesEnabled(),
                     appState_->fiatCurrency());
}

bool HomeController::lowOnGasNow() const
{
    return appState_ && lowOnGas(appState_->network(), appState_->balances(), appState_->balancesLoaded());
}

QString HomeController::gasWarningNow() const
{
    return appState_ ? gasWarning(appState_->network()) : gasWarningOf({});
}

QList<ActivityRow> HomeController::activityNow() const
{
    return appState_ ? activity(appState_->history(), appState_->network()) : QList<ActivityRow>();
}

QString HomeController::historySaveLine() const
{
    return Format::saveFailureLine(appState_ ? textOf(appState_->historySaveError()) : QString(),
                                   QStringLiteral("Sends stay listed"));
}

void HomeController::setSheet(Sheet sheet)
{
    // Setting the current sheet again emits no sheetChanged.
    if (sheet_ == sheet) return;
    sheet_ = sheet;
    emit sheetChanged();
}

namespace {

// What home reads of the chain at `sheet`'s place in the chain table: `read(row)` of its row,
// `none` for a sheet of no chain.
template <class Read>
QString ofChainAt(HomeController::Sheet sheet, Read read)
{
    // chainTable is indexed only at compile time (std::get), so a fold over every index compares
    // each with the runtime one and reads the matching row: sheet FirstChain + 2 gives index 2 and
    // read(std::get<2>(chainTable)). A sheet before FirstChain or past the last row matches none
    // and keeps the empty text.
    QString found;
    const int index = static_cast<int>(sheet) - HomeController::FirstChain;
    [&]<std::size_t... Index>(std::index_sequence<Index...>)
    {
        ((index == static_cast<int>(Index) ? void(found = read(std::get<Index>(chainTable))) : void()), ...);
    }
    (std::make_index_sequence<chainCount>{});
    return found;
}

} // namespace

QString HomeController::chainName(Sheet sheet)
{
    // The chain's name is that of the main network of its row's network type.
    return ofChainAt(sheet, []<class Row>(const Row&) { return mainnetNameOf<typename Row::Entry::Network>(); });
}

QString HomeController::chainView(Sheet sheet)
{
    return ofChainAt(sheet, [](const auto& row) {
        // A row whose screen is "Foo" gives "Foo/FooView.qml".
        return textOf(row.screen) + u'/' + textOf(row.screen) + QStringLiteral("View.qml");
    });
}

QString HomeController::chainItemName(Sheet sheet)
{
    const QString screen = ofChainAt(sheet, [](const auto& row) { return textOf(row.screen); });
    // A non-chain sheet gives "" rather than a bare "menu".
    return screen.isEmpty() ? screen : QStringLiteral("menu") + screen;
}

QList<int> HomeController::chainSheets()
{
    QList<int> sheets;
    // One sheet number per chainTable row, counting from FirstChain, the same offset ofChainAt
    // subtracts.
    for (std::size_t index = 0; index < chainCount; ++index) sheets.append(FirstChain + static_cast<int>(index));
    return sheets;
}

void HomeController::refresh()
{
    // Without a state nothing is refreshed.
    if (appState_) appState_->refreshBalances();
}

void HomeController::lock()
{
    if (appState_) appState_->lock();
}

QString HomeController::shortAddress(const QString& address)
{
    // Only 42-character text, the length of an EVM address, is shortened: its first 6 and last 4
    // characters around an ellipsis, 11 characters in all; any other text comes back as it was.
    if (address.size() != 42) return address;
    return address.left(6) + QChar(0x2026) + address.right(4);
}

bool HomeController::lowOnGas(EvmNetwork network, const Balances& balances, bool balancesLoaded)
{
    const auto threshold = gasThreshold(network);
    // No warning until balances are loaded, so a balance not yet known is not reported as low, and
    // none for a network without a threshold.
    if (!balancesLoaded || !threshold) return false;
    return balances.ethWei < *threshold;
}

QString HomeController::gasWarning(EvmNetwork network) { return gasWarningOf(nativeSymbolOf(network)); }

QString HomeController::endpointLine(const QString& reason)
{
    // An empty reason stays empty, so the view shows no endpoint line.
    if (reason.isEmpty()) return reason;
    return reason + QStringLiteral(" The built-in endpoints are used instead.");
}

QList<TokenRow> HomeController::tokenRows(EvmNetwork network, const Balances& balances,
                                          const std::map<std::string, Decimal>& prices, bool pricesEnabled,
                                          const std::string& currency)
{
    QList<TokenRow> rows;
    // One row per token the network offers, held or not: a symbol missing from tokenUnits counts
    // as 0 units. Only USDC's row is marked large.
    for (const Token& token : Token::available(network)) {
        const auto known = balances.tokenUnits.find(token.symbol);
        const BigUInt units = known == balances.tokenUnits.end() ? BigUInt(0) : known->second;
        const int decimals = int(token.decimals);
        rows.append(TokenRow{
            .symbol = QString::fromStdString(token.symbol),
            .name = QString::fromStdString(token.name),
            .amount = Format::tokenAmount(units, decimals, 6),
            .fiat = Format::fiatLine(units, decimals, token.symbol, prices, pricesEnabled, currency),
            .large = token.symbol == "USDC",
        });
    }
    return rows;
}

NativeRow HomeController::nativeRow(EvmNetwork network, const Balances& balances,
                                    const std::map<std::string, Decimal>& prices, bool pricesEnabled,
                                    const std::string& currency)
{
    return nativeRowOf(nativeSymbolOf(network), balances.ethWei, prices, pricesEnabled, currency);
}

QString HomeController::activityDate(const QDateTime& date, const QString& locale, const QString& timeZone)
{
    // An invalid date yields "".
    if (!date.isValid()) return {};
    // An empty locale name falls back to ICU's default locale.
    const icu::Locale where = locale.isEmpty() ? icu::Locale::getDefault() : icu::Locale(locale.toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, where));
    // ICU returns null where it has no formatter for the locale.
    if (!format) // no ICU data for it: Qt's own short form rather than no date
        return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
    // An empty zone leaves the formatter's own default zone.
    if (!timeZone.isEmpty()) {
        const QByteArray id = timeZone.toUtf8();
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    }
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, the same unit toMSecsSinceEpoch gives.
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    std::string utf8;
    // ICU's UTF-16 text goes through UTF-8 into the QString.
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

QList<ActivityRow> HomeController::activity(const std::vector<TransactionRecord>& history, EvmNetwork network)
{
    using Status = TransactionRecord::Status;
    QList<ActivityRow> rows;
    for (const TransactionRecord& record : history) {
        // The history holds records of every network; only the given network's rows are shown, in
        // the history's order.
        if (record.network != network) continue;
        // The record's time point becomes milliseconds since the epoch, read as UTC; activityDate
        // then renders it in the chosen or default zone.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(record.date.time_since_epoch()).count();
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        const bool confirmed = record.status == Status::confirmed;
        const bool failed = record.status == Status::failed;
        // Confirmed shows a green checkmark, failed a red cross, and any other status an orange
        // clock.
        rows.append(ActivityRow{
            .id = QString::fromStdString(record.id),
            .firstLine = QStringLiteral("Sent ") + QString::fromStdString(record.displayAmount()) + u' '
                       + QString::fromStdString(record.tokenSymbol),
            .secondLine = QStringLiteral("to ") + shortAddress(QString::fromStdString(record.recipient))
                        + QStringLiteral(" \u00B7 ") + activityDate(date),
            .icon = confirmed ? QStringLiteral("checkmark.circle.fill")
                  : failed    ? QStringLiteral("xmark.circle.fill")
                              : QStringLiteral("clock"),
            .tone = confirmed ? Green
                  : failed    ? Red
                              : Orange,
            .explorerURL = QString::fromStdString(record.explorerURL()),
        });
    }
    return rows;
}

} // namespace tarnwell
