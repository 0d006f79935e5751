#include "App/State/AppState.h"

#include "App/SecretText.h"
#include "App/State/LiveFrames.h"

#include <QDateTime>

namespace tarnwell {

namespace {

QVariant optionalText(const std::optional<std::string>& text)
{
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

QString AppState::historySaveErrorQml() const { return historySaveError_ ? qText(*historySaveError_) : QString(); }
QString AppState::preferencesSaveErrorQml() const
{
    return preferencesSaveError_ ? qText(*preferencesSaveError_) : QString();
}

// --- QML operations ---

QCoro::QmlTask AppState::refreshBalances() { return refreshBalancesAsync(); }
QCoro::QmlTask AppState::refreshBitcoin() { return refreshBitcoinAsync(); }
QCoro::QmlTask AppState::refreshSolana() { return refreshSolanaAsync(); }
QCoro::QmlTask AppState::refreshTron() { return refreshTronAsync(); }
QCoro::QmlTask AppState::refreshXRPL() { return refreshXRPLAsync(); }
QCoro::QmlTask AppState::refreshTON() { return refreshTONAsync(); }

namespace {
QCoro::Task<> nothing() { co_return; }
QCoro::Task<QString> messageTask(QCoro::Task<std::optional<std::string>> task)
{
    const LiveFrames::Guard frame;
    auto message = co_await std::move(task);
    co_return message ? QString::fromStdString(*message) : QString();
}
} // namespace

QCoro::QmlTask AppState::switchSolanaNetwork(const QString& name)
{
    auto network = sol::Network::fromRawValue(name.toStdString());
    return network ? switchSolanaNetworkAsync(*network) : nothing();
}

QCoro::QmlTask AppState::switchTONNetwork(const QString& name)
{
    auto network = ton::Network::fromRawValue(name.toStdString());
    return network ? switchTONNetworkAsync(*network) : nothing();
}

QCoro::QmlTask AppState::switchTronNetwork(const QString& name)
{
    auto network = tron::Network::fromRawValue(name.toStdString());
    return network ? switchTronNetworkAsync(*network) : nothing();
}

QCoro::QmlTask AppState::switchXRPLNetwork(const QString& name)
{
    auto network = xrpl::Network::fromRawValue(name.toStdString());
    return network ? switchXRPLNetworkAsync(*network) : nothing();
}

QCoro::QmlTask AppState::unlock(QObject* passwordField)
{
    return messageTask(unlockAsync(securePassword(passwordField)));
}
QCoro::QmlTask AppState::unlock(const QString& password) { return messageTask(unlockAsync(secureText(password))); }

// --- QML forms ---

QVariant AppState::addressQml() const { return optionalText(address_); }
QString AppState::networkQml() const { return qText(rawValue(network_)); }

void AppState::setNetworkQml(const QString& name)
{
    if (auto network = networkFromRawValue(name.toStdString())) setNetwork(*network);
}

QVariantMap AppState::balancesQml() const
{
    QVariantMap tokens;
    for (const auto& [symbol, amount] : balances_.tokenUnits)
        tokens.insert(QString::fromStdString(symbol), QString::fromStdString(bigint::toDecimal(amount)));
    return {{QStringLiteral("native"), QString::fromStdString(bigint::toDecimal(balances_.ethWei))},
            {QStringLiteral("tokens"), tokens}};
}

QVariant AppState::balanceErrorQml() const { return optionalText(balanceError_); }

QVariantList AppState::historyQml() const
{
    QVariantList list;
    for (const auto& record : history_) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(record.date.time_since_epoch()).count();
        list.push_back(QVariantMap{
            {QStringLiteral("id"), QString::fromStdString(record.id)},
            {QStringLiteral("hash"), QString::fromStdString(record.hash)},
            {QStringLiteral("tokenSymbol"), QString::fromStdString(record.tokenSymbol)},
            {QStringLiteral("tokenDecimals"), static_cast<qint64>(record.tokenDecimals)},
            {QStringLiteral("amountUnits"), QString::fromStdString(record.amountUnits)},
            {QStringLiteral("displayAmount"), QString::fromStdString(record.displayAmount())},
            {QStringLiteral("recipient"), QString::fromStdString(record.recipient)},
            {QStringLiteral("network"), qText(rawValue(record.network))},
            {QStringLiteral("status"), qText(statusText(record.status))},
            {QStringLiteral("date"), QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)},
            {QStringLiteral("explorerURL"), QString::fromStdString(record.explorerURL())},
        });
    }
    return list;
}

QVariantMap AppState::fiatPricesQml() const
{
    QVariantMap map;
    for (const auto& [symbol, price] : fiatPrices_)
        map.insert(QString::fromStdString(symbol), QString::fromStdString(price.toString()));
    return map;
}

QString AppState::fiatCurrencyQml() const { return QString::fromStdString(fiatCurrency_); }

QVariant AppState::xrplAddressQml() const { return optionalText(xrplAddress_); }
QVariant AppState::xrplErrorQml() const { return optionalText(xrplError_); }
QString AppState::xrplNetworkQml() const { return qText(xrplNetwork_.rawValue()); }

QVariant AppState::tonAddressQml() const { return optionalText(tonAddress_); }
QVariant AppState::tonErrorQml() const { return optionalText(tonError_); }
QString AppState::tonNetworkQml() const { return qText(tonNetwork_.rawValue()); }

QVariant AppState::tronAddressQml() const { return optionalText(tronAddress_); }
QVariant AppState::tronErrorQml() const { return optionalText(tronError_); }
QString AppState::tronNetworkQml() const { return qText(tronNetwork_.rawValue()); }

QVariant AppState::solAddressQml() const { return optionalText(solAddress_); }
QVariant AppState::solErrorQml() const { return optionalText(solError_); }
QString AppState::solNetworkQml() const { return qText(solNetwork_.rawValue()); }

QVariant AppState::btcErrorQml() const { return optionalText(btcError_); }
QString AppState::btcNetworkQml() const { return qText(btcNetwork_.rawValue()); }

// --- assignments ---

#define TARNWELL_SETTER(Name, field, Type, signal)                                                                     \
    void AppState::Name(Type value)                                                                                    \
    {                                                                                                                  \
        field = std::move(value);                                                                                      \
        emit signal();                                                                                                 \
    }

TARNWELL_SETTER(setPhase, phase_, Phase, phaseChanged)
TARNWELL_SETTER(setAddress, address_, std::optional<std::string>, addressChanged)
TARNWELL_SETTER(setBalances, balances_, Balances, balancesChanged)
TARNWELL_SETTER(setBalancesLoaded, balancesLoaded_, bool, balancesLoadedChanged)
TARNWELL_SETTER(setBalanceError, balanceError_, std::optional<std::string>, balanceErrorChanged)
TARNWELL_SETTER(setHistory, history_, std::vector<TransactionRecord>, historyChanged)
TARNWELL_SETTER(setFiatPrices, fiatPrices_, FiatPrices, fiatPricesChanged)
TARNWELL_SETTER(setXrplBalances, xrplBalances_, std::optional<XRPLService::XRPLBalances>, xrplBalancesChanged)
TARNWELL_SETTER(setXrplAddress, xrplAddress_, std::optional<std::string>, xrplAddressChanged)
TARNWELL_SETTER(setXrplError, xrplError_, std::optional<std::string>, xrplErrorChanged)
TARNWELL_SETTER(setTonBalancesState, tonBalancesState_, std::optional<TONService::TONBalances>, tonBalancesStateChanged)
TARNWELL_SETTER(setTonAddress, tonAddress_, std::optional<std::string>, tonAddressChanged)
TARNWELL_SETTER(setTonError, tonError_, std::optional<std::string>, tonErrorChanged)
TARNWELL_SETTER(setTronBalances, tronBalances_, std::optional<TronService::TronBalances>, tronBalancesChanged)
TARNWELL_SETTER(setTronAddress, tronAddress_, std::optional<std::string>, tronAddressChanged)
TARNWELL_SETTER(setTronError, tronError_, std::optional<std::string>, tronErrorChanged)
TARNWELL_SETTER(setSolBalances, solBalances_, std::optional<SolanaService::SOLBalances>, solBalancesChanged)
TARNWELL_SETTER(setSolAddress, solAddress_, std::optional<std::string>, solAddressChanged)
TARNWELL_SETTER(setSolError, solError_, std::optional<std::string>, solErrorChanged)
TARNWELL_SETTER(setBtcBalance, btcBalance_, std::optional<BTCBalance>, btcBalanceChanged)
TARNWELL_SETTER(setBtcSyncing, btcSyncing_, bool, btcSyncingChanged)
TARNWELL_SETTER(setBtcError, btcError_, std::optional<std::string>, btcErrorChanged)

// A chain's network is announced only when it changes: screens drop what they reviewed on
// a network change, and a re-pick of the same network, or the set-up after an unlock
// confirming the stored one, is none.
#define TARNWELL_CHANGE_SETTER(Name, field, Type, signal)                                                              \
    void AppState::Name(Type value)                                                                                    \
    {                                                                                                                  \
        if (field == value) return;                                                                                    \
        field = std::move(value);                                                                                      \
        emit signal();                                                                                                 \
    }

TARNWELL_CHANGE_SETTER(setXrplNetwork, xrplNetwork_, xrpl::Network, xrplNetworkChanged)
TARNWELL_CHANGE_SETTER(setTonNetwork, tonNetwork_, ton::Network, tonNetworkChanged)
TARNWELL_CHANGE_SETTER(setTronNetwork, tronNetwork_, tron::Network, tronNetworkChanged)
TARNWELL_CHANGE_SETTER(setSolNetwork, solNetwork_, sol::Network, solNetworkChanged)
TARNWELL_CHANGE_SETTER(setBtcNetwork, btcNetwork_, btc::Network, btcNetworkChanged)

#undef TARNWELL_CHANGE_SETTER
#undef TARNWELL_SETTER

} // namespace tarnwell
