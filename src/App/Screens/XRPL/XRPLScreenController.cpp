#include "App/Screens/XRPL/XRPLScreenController.h"
#include "App/SecretText.h"

#include "App/State/AppState.h"
#include "Models/TokenAmount.h"

#include <QVariantMap>

namespace tarnwell {

XRPLScreenController::XRPLScreenController(QObject* parent) : ChainScreenController(parent)
{
    followNetwork(&AppState::xrplNetworkChanged);
    connect(this, &ChainScreenController::sentResultChanged, this, &XRPLScreenController::explorerURLChanged);
    connect(this, &ChainScreenController::recipientChanged, this, &XRPLScreenController::formChanged);
    connect(this, &ChainScreenController::amountInputChanged, this, &XRPLScreenController::formChanged);
    connect(this, &XRPLScreenController::sendRLUSDChanged, this, &XRPLScreenController::formChanged);
}

void XRPLScreenController::setSendRLUSD(bool rlusd)
{
    if (sendRLUSD_ == rlusd) {
        return;
    }
    sendRLUSD_ = rlusd;
    // A failed estimate spoke of the other asset's amount.
    setErrorMessage(std::nullopt);
    emit sendRLUSDChanged();
}

void XRPLScreenController::setShowTrustline(bool shown)
{
    if (showTrustline_ == shown) {
        return;
    }
    showTrustline_ = shown;
    emit showTrustlineChanged();
}

void XRPLScreenController::setBusy(bool busy)
{
    if (busy_ == busy) {
        return;
    }
    busy_ = busy;
    emit busyChanged();
}

void XRPLScreenController::clearPrepared()
{
    if (!prepared_) {
        return;
    }
    prepared_.reset();
    emit preparedChanged();
}

bool XRPLScreenController::preparedIsStale() const
{
    const AppState* app = appState();
    return prepared_ && app && prepared_->network != app->xrplNetwork();
}

QVariant XRPLScreenController::preparedQml() const
{
    if (!prepared_) {
        return {};
    }
    const auto& send = *prepared_;
    const std::string amount =
        send.isRLUSD ? send.amountValue + " RLUSD" : XRPLService::formatXRP(send.amountDrops) + " XRP";
    return QVariantMap{{QStringLiteral("recipient"), QString::fromStdString(send.recipient)},
                       {QStringLiteral("amount"), QString::fromStdString(amount)},
                       {QStringLiteral("network"), QString::fromUtf8(XRPLService::displayName(send.network))},
                       {QStringLiteral("fee"), QString::fromStdString(XRPLService::formatXRP(send.feeDrops) + " XRP")},
                       {QStringLiteral("activatesRecipient"), send.activatesRecipient},
                       {QStringLiteral("isRLUSD"), send.isRLUSD}};
}

bool XRPLScreenController::formValid() const
{
    if (!XRPLService::validate(trimmedRecipient())) {
        return false;
    }
    const std::string amount = amountInput().toStdString();
    if (sendRLUSD_) {
        return XRPLService::validRLUSDAmount(amount).has_value();
    }
    const auto drops = XRPLService::parseXRP(amount);
    return drops && *drops > 0;
}

bool XRPLScreenController::recipientInvalid() const
{
    const std::string to = trimmedRecipient();
    return !to.empty() && !XRPLService::validate(to);
}

QString XRPLScreenController::amountProblem() const
{
    if (!sendRLUSD_) {
        return {};
    }
    // Texts that are no amount above zero keep "Review" disabled without a word; only an
    // amount the ledger cannot hold exactly is explained.
    QString text = amountInput().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const auto value = TokenAmount::parse(text.toStdString(), 15);
    if (!value || value->is_zero()) {
        return {};
    }
    const auto problem = XRPLService::rlusdAmountProblem(amountInput().toStdString());
    return problem ? QString::fromStdString(*problem) : QString();
}

void XRPLScreenController::estimate() { estimateAsync(); }

void XRPLScreenController::broadcast(const QString& password) { broadcastAsync(secureText(password)); }

void XRPLScreenController::createTrustline(const QString& password) { createTrustlineAsync(secureText(password)); }

QCoro::Task<> XRPLScreenController::estimateAsync()
{
    AppState* app = appState();
    if (!app) {
        co_return;
    }
    setErrorMessage(std::nullopt);
    setBusy(true);
    const std::string to = trimmedRecipient();
    const bool rlusd = sendRLUSD_;
    const std::string amount = amountInput().toStdString();
    const std::uint64_t drops = XRPLService::parseXRP(amount).value_or(0);
    const std::string value = XRPLService::validRLUSDAmount(amount).value_or("0");
    auto service = app->xrplService();
    QPointer<XRPLScreenController> self(this);
    const int switches = networkSwitches();
    auto work = offThread(
        [service, to, drops, value, rlusd]() { return service->estimateSend(to, drops, value, rlusd); });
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

QCoro::Task<> XRPLScreenController::broadcastAsync(SecureString password)
{
    QPointer<AppState> app = appState();
    if (!prepared_ || !app) {
        co_return;
    }
    const XRPLService::PreparedXRPLSend send = *prepared_;
    setBusy(true);
    setErrorMessage(std::nullopt);
    auto service = app->xrplService();
    QPointer<XRPLScreenController> self(this);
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
        auto refresh = app->refreshXRPLAsync();
        co_await std::move(refresh);
    }
    if (self) {
        setBusy(false);
    }
}

QCoro::Task<> XRPLScreenController::createTrustlineAsync(SecureString password)
{
    QPointer<AppState> app = appState();
    if (!app) {
        co_return;
    }
    setBusy(true);
    setErrorMessage(std::nullopt);
    auto service = app->xrplService();
    QPointer<XRPLScreenController> self(this);
    // The trust line's hash is not shown anywhere.
    auto signing = withPhrase(app->keyManager(), std::move(password),
        [service](std::string_view phrase) { return service->createRLUSDTrustline(phrase); });
    auto outcome = co_await std::move(signing);
    if (!outcome.value) {
        if (self) {
            setErrorMessage(QString::fromStdString(outcome.error));
            setBusy(false);
        }
        co_return;
    }
    if (self) {
        emit trustlinePasswordUsed();
        setShowTrustline(false);
    }
    if (app) {
        auto refresh = app->refreshXRPLAsync();
        co_await std::move(refresh);
    }
    if (self) {
        setBusy(false);
    }
}

QString XRPLScreenController::explorerURL() const
{
    const AppState* app = appState();
    if (!app || !sentResult()) {
        return {};
    }
    const auto url = XRPLService::explorerTxURL(app->xrplNetwork(), sentResult()->toStdString());
    return url ? QString::fromStdString(*url) : QString();
}

} // namespace tarnwell
