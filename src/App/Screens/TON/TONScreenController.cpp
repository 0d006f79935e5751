#include "App/Screens/TON/TONScreenController.h"
#include "App/SecretText.h"

#include "App/State/AppState.h"
#include "Models/TokenAmount.h"

#include <QVariantMap>

namespace tarnwell {

TONScreenController::TONScreenController(QObject* parent) : ChainScreenController(parent)
{
    followNetwork(&AppState::tonNetworkChanged);
    connect(this, &ChainScreenController::sentResultChanged, this, &TONScreenController::explorerURLChanged);
    connect(this, &ChainScreenController::recipientChanged, this, &TONScreenController::formChanged);
    connect(this, &ChainScreenController::amountInputChanged, this, &TONScreenController::formChanged);
    connect(this, &TONScreenController::sendUSDTChanged, this, &TONScreenController::formChanged);
}

void TONScreenController::setSendUSDT(bool usdt)
{
    if (sendUSDT_ == usdt) {
        return;
    }
    sendUSDT_ = usdt;
    emit sendUSDTChanged();
}

void TONScreenController::setBusy(bool busy)
{
    if (busy_ == busy) {
        return;
    }
    busy_ = busy;
    emit busyChanged();
}

void TONScreenController::clearPrepared()
{
    if (!prepared_) {
        return;
    }
    prepared_.reset();
    emit preparedChanged();
}

bool TONScreenController::preparedIsStale() const
{
    const AppState* app = appState();
    return prepared_ && app && !(prepared_->network() == app->tonNetwork());
}

QVariant TONScreenController::preparedQml() const
{
    if (!prepared_) {
        return {};
    }
    const auto& send = *prepared_;
    // What will be sent, to the last digit: the overview's 6-digit cut would show 1 nanoton as 0.
    const std::string amount = send.isUSDT()
        ? TokenAmount::format(BigUInt(send.amountUnits()), TONService::usdtDecimals) + " USDT"
        : TokenAmount::format(BigUInt(send.amountUnits()), TONService::tonDecimals) + " TON";
    std::string fee = "\u2248 " + TONService::formatTON(send.estimatedFeeNanotons()) + " TON";
    if (send.isUSDT()) {
        fee += " (excess refunded)";
    }
    return QVariantMap{{QStringLiteral("recipient"), QString::fromStdString(send.recipient())},
                       {QStringLiteral("amount"), QString::fromStdString(amount)},
                       {QStringLiteral("network"), QString::fromUtf8(send.network().displayName())},
                       {QStringLiteral("fee"), QString::fromStdString(fee)},
                       {QStringLiteral("isUSDT"), send.isUSDT()}};
}

std::optional<std::uint64_t> TONScreenController::parsedAmount() const
{
    const std::string text = amountInput().toStdString();
    return sendUSDT_ ? TONService::parseUSDT(text) : TONService::parseTON(text);
}

bool TONScreenController::formValid() const
{
    const auto amount = parsedAmount();
    return TONService::validate(trimmedRecipient()) && amount && *amount > 0;
}

bool TONScreenController::recipientInvalid() const
{
    const std::string to = trimmedRecipient();
    return !to.empty() && !TONService::validate(to);
}

void TONScreenController::estimate() { estimateAsync(); }

void TONScreenController::broadcast(const QString& password) { broadcastAsync(secureText(password)); }

QCoro::Task<> TONScreenController::estimateAsync()
{
    const auto amount = parsedAmount();
    AppState* app = appState();
    if (!amount || !app) {
        co_return;
    }
    setErrorMessage(std::nullopt);
    setBusy(true);
    const std::string to = trimmedRecipient();
    const bool usdt = sendUSDT_;
    auto service = app->tonService();
    QPointer<TONScreenController> self(this);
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
    setBusy(false);
}

QCoro::Task<> TONScreenController::broadcastAsync(SecureString password)
{
    QPointer<AppState> app = appState();
    if (!prepared_ || !app) {
        co_return;
    }
    const TONService::PreparedTONSend send = *prepared_;
    setBusy(true);
    setErrorMessage(std::nullopt);
    auto service = app->tonService();
    QPointer<TONScreenController> self(this);
    auto signing = withPhrase(app->keyManager(), std::move(password),
        [service, send](std::string_view phrase) { return service->send(send, phrase); });
    auto outcome = co_await std::move(signing);
    if (!outcome.value) {
        if (self) {
            setErrorMessage(QString::fromStdString(outcome.error));
            setBusy(false);
        }
        co_return;
    }
    if (self) {
        emit passwordUsed();
        setSentResult(QString::fromStdString(*outcome.value));
    }
    if (app) {
        auto refresh = app->refreshTONAsync();
        co_await std::move(refresh);
    }
    if (self) {
        setBusy(false);
    }
}

QString TONScreenController::explorerURL() const
{
    const AppState* app = appState();
    if (!app || !app->tonAddress()) {
        return {};
    }
    const auto url = app->tonNetwork().explorerAddressURL(*app->tonAddress());
    return url ? QString::fromStdString(*url) : QString();
}

} // namespace tarnwell
