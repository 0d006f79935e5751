#include "App/Screens/Tron/TronScreenController.h"
#include "App/SecretText.h"

#include "App/State/AppState.h"
#include "Models/TokenAmount.h"

#include <QVariantMap>

namespace tarnwell {

TronScreenController::TronScreenController(QObject* parent) : ChainScreenController(parent)
{
    followNetwork(&AppState::tronNetworkChanged);
    connect(this, &ChainScreenController::sentResultChanged, this, &TronScreenController::explorerURLChanged);
    connect(this, &ChainScreenController::recipientChanged, this, &TronScreenController::formChanged);
    connect(this, &ChainScreenController::amountInputChanged, this, &TronScreenController::formChanged);
    connect(this, &TronScreenController::sendUSDTChanged, this, &TronScreenController::formChanged);
    connect(this, &ChainScreenController::preparedChanged, this, &TronScreenController::trxWarningChanged);
    if (AppState* app = appState()) {
        connect(app, &AppState::tronBalancesChanged, this, &TronScreenController::trxWarningChanged);
        connect(app, &AppState::tronNetworkChanged, this, &TronScreenController::trxWarningChanged);
    }
}

void TronScreenController::setSendUSDT(bool usdt)
{
    if (sendUSDT_ == usdt) {
        return;
    }
    sendUSDT_ = usdt;
    emit sendUSDTChanged();
}

void TronScreenController::setSending(bool sending)
{
    if (sending_ == sending) {
        return;
    }
    sending_ = sending;
    emit sendingChanged();
}

void TronScreenController::setEstimating(bool estimating)
{
    if (estimating_ == estimating) {
        return;
    }
    estimating_ = estimating;
    emit estimatingChanged();
}

void TronScreenController::clearPrepared()
{
    if (!prepared_) {
        return;
    }
    prepared_.reset();
    emit preparedChanged();
}

bool TronScreenController::preparedIsStale() const
{
    const AppState* app = appState();
    return prepared_ && app && prepared_->network != app->tronNetwork();
}

QVariant TronScreenController::preparedQml() const
{
    if (!prepared_) {
        return {};
    }
    const auto& send = *prepared_;
    const std::string amount = send.isUSDT
        ? TokenAmount::format(BigUInt(send.amountUnits), TronService::usdtDecimals) + " USDT"
        : TronService::formatTRX(send.amountUnits) + " TRX";
    const std::string fee = "\u2264 " + TronService::formatTRX(send.estimatedFeeSun) + " TRX (burned)";
    return QVariantMap{{QStringLiteral("recipient"), QString::fromStdString(send.recipient)},
                       {QStringLiteral("amount"), QString::fromStdString(amount)},
                       {QStringLiteral("network"), QString::fromUtf8(TronService::displayName(send.network))},
                       {QStringLiteral("fee"), QString::fromStdString(fee)},
                       {QStringLiteral("isUSDT"), send.isUSDT}};
}

bool TronScreenController::trxWarning() const
{
    if (!prepared_ || !prepared_->isUSDT) {
        return false;
    }
    // The balance and the burn of one network: a send prepared elsewhere is dropped, and
    // until the switch is published its balances still count as none.
    const AppState* app = appState();
    const bool sameNetwork = app && prepared_->network == app->tronNetwork();
    const std::uint64_t trx = sameNetwork && app->tronBalances() ? app->tronBalances()->trxSun : 0;
    return trx < prepared_->estimatedFeeSun;
}

std::optional<std::uint64_t> TronScreenController::parsedAmount() const
{
    const std::string text = amountInput().toStdString();
    return sendUSDT_ ? TronService::parseUSDT(text) : TronService::parseTRX(text);
}

bool TronScreenController::formValid() const
{
    const auto amount = parsedAmount();
    return TronService::validate(trimmedRecipient()) && amount && *amount > 0;
}

bool TronScreenController::recipientInvalid() const
{
    const std::string to = trimmedRecipient();
    return !to.empty() && !TronService::validate(to);
}

void TronScreenController::estimate() { estimateAsync(); }

void TronScreenController::broadcast(const QString& password) { broadcastAsync(secureText(password)); }

QCoro::Task<> TronScreenController::estimateAsync()
{
    const auto amount = parsedAmount();
    AppState* app = appState();
    if (!amount || !app) {
        co_return;
    }
    setErrorMessage(std::nullopt);
    setEstimating(true);
    const std::string to = trimmedRecipient();
    const bool usdt = sendUSDT_;
    auto service = app->tronService();
    QPointer<TronScreenController> self(this);
    const int switches = networkSwitches();
    auto work = offThread([service, to, amount, usdt]() { return service->estimateSend(to, *amount, usdt); });
    auto outcome = co_await std::move(work);
    if (!self) {
        co_return;
    }
    if (switches != networkSwitches()) {
        // Reviewed for a network that is no longer chosen: neither the send nor its failure applies.
    } else if (outcome.value) {
        prepared_ = std::move(*outcome.value);
        emit preparedChanged();
        dropStalePrepared();
    } else {
        setErrorMessage(QString::fromStdString(outcome.error));
    }
    setEstimating(false);
}

QCoro::Task<> TronScreenController::broadcastAsync(SecureString password)
{
    QPointer<AppState> app = appState();
    if (!prepared_ || !app) {
        co_return;
    }
    const TronService::PreparedTronSend send = *prepared_;
    setSending(true);
    setErrorMessage(std::nullopt);
    auto service = app->tronService();
    QPointer<TronScreenController> self(this);
    auto signing = withPhrase(app->keyManager(), std::move(password),
        [service, send](std::string_view phrase) { return service->send(send, phrase); });
    auto outcome = co_await std::move(signing);
    if (!outcome.value) {
        if (self) {
            setErrorMessage(QString::fromStdString(outcome.error));
            setSending(false);
        }
        co_return;
    }
    if (self) {
        emit passwordUsed();
        setSentResult(QString::fromStdString(*outcome.value));
    }
    if (app) {
        auto refresh = app->refreshTronAsync();
        co_await std::move(refresh);
    }
    if (self) {
        setSending(false);
    }
}

QString TronScreenController::explorerURL() const
{
    const AppState* app = appState();
    if (!app || !sentResult()) {
        return {};
    }
    const auto url = TronService::explorerTxURL(app->tronNetwork(), sentResult()->toStdString());
    return url ? QString::fromStdString(*url) : QString();
}

} // namespace tarnwell
