#include "App/State/AppState.h"
#include "App/State/AppStateAmounts.h"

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
namespace {
QCoro::Task<QString> messageTask(QCoro::Task<std::optional<std::string>> task)
{
    const LiveFrames::Guard frame;
    auto message = co_await std::move(task);
    co_return message ? QString::fromStdString(*message) : QString();
}
} // namespace

QCoro::QmlTask AppState::unlock(QObject* passwordField)
{
    return messageTask(unlockAsync(securePassword(passwordField)));
}

// --- QML forms ---

QVariant AppState::addressQml() const { return optionalText(address_); }
QString AppState::networkQml() const { return qText(rawValue(network_)); }

void AppState::setNetworkQml(const QString& name)
{
    if (auto network = networkFromRawValue(name.toStdString())) setNetwork(*network);
}

const Balances& AppState::balances() const { return amounts_->balances; }
const AppState::FiatPrices& AppState::fiatPrices() const { return amounts_->fiatPrices; }

QVariantMap AppState::balancesQml() const
{
    QVariantMap tokens;
    for (const auto& [symbol, amount] : amounts_->balances.tokenUnits)
        tokens.insert(QString::fromStdString(symbol), QString::fromStdString(bigint::toDecimal(amount)));
    return {{QStringLiteral("native"), QString::fromStdString(bigint::toDecimal(amounts_->balances.ethWei))},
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
    for (const auto& [symbol, price] : amounts_->fiatPrices)
        map.insert(QString::fromStdString(symbol), QString::fromStdString(price.toString()));
    return map;
}

QString AppState::fiatCurrencyQml() const { return QString::fromStdString(fiatCurrency_); }

// --- assignments ---

#define TARNWELL_SETTER(Name, field, Type, signal)                                                                     \
    void AppState::Name(Type value)                                                                                    \
    {                                                                                                                  \
        field = std::move(value);                                                                                      \
        emit signal();                                                                                                 \
    }

TARNWELL_SETTER(setPhase, phase_, Phase, phaseChanged)
TARNWELL_SETTER(setAddress, address_, std::optional<std::string>, addressChanged)
TARNWELL_SETTER(setBalances, amounts_->balances, Balances, balancesChanged)
TARNWELL_SETTER(setBalancesLoaded, balancesLoaded_, bool, balancesLoadedChanged)
TARNWELL_SETTER(setBalanceError, balanceError_, std::optional<std::string>, balanceErrorChanged)
TARNWELL_SETTER(setEndpointPassedOver, endpointPassedOver_, std::optional<std::string>, endpointPassedOverChanged)
TARNWELL_SETTER(setHistory, history_, std::vector<TransactionRecord>, historyChanged)
TARNWELL_SETTER(setFiatPrices, amounts_->fiatPrices, FiatPrices, fiatPricesChanged)

#undef TARNWELL_SETTER

} // namespace tarnwell
