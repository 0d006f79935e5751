#include "App/Screens/Solana/SolanaScreenController.h"
#include "App/SecretText.h"

#include "App/State/AppState.h"
#include "App/Screens/Chains/ChainScreenSupport.h"
#include "App/OffThread.h"
#include "Models/TokenAmount.h"

#include <QVariantMap>

#include <memory>

// Work is started into a local future and awaited in a statement of its own: GCC 12 destroys
// the captures of a lambda temporary inside a co_await expression twice.

namespace tarnwell {

namespace {
std::string usdcText(std::uint64_t units)
{
    return TokenAmount::format(BigUInt(units), SolanaService::usdcDecimals);
}

std::string trimmed(const QString& text) { return text.trimmed().toStdString(); }
} // namespace

SolanaScreenController::SolanaScreenController(QObject* parent) : SolanaScreenController(AppState::instance(), parent) {}

SolanaScreenController::SolanaScreenController(AppState* state, QObject* parent) : QObject(parent), app_(state)
{
    if (!app_)
        return;
    connect(app_, &AppState::solAddressChanged, this, &SolanaScreenController::changed);
    connect(app_, &AppState::solNetworkChanged, this, &SolanaScreenController::dropStalePrepared);
}

void SolanaScreenController::dropStalePrepared()
{
    // A transfer reviewed on one network is never confirmed under another.
    if (prepared_ && app_ && prepared_->network != app_->solNetwork()) {
        prepared_.reset();
        emit changed();
    }
}

void SolanaScreenController::setSendUSDC(bool value)
{
    if (sendUSDC_ == value)
        return;
    sendUSDC_ = value;
    emit changed();
}

void SolanaScreenController::setRecipient(const QString& value)
{
    if (recipient_ == value)
        return;
    recipient_ = value;
    emit changed();
}

void SolanaScreenController::setAmountInput(const QString& value)
{
    if (amountInput_ == value)
        return;
    amountInput_ = value;
    emit changed();
}

bool SolanaScreenController::recipientInvalid() const
{
    const std::string to = trimmed(recipient_);
    return !to.empty() && !SolanaService::validate(to);
}

bool SolanaScreenController::recipientIsOwn() const
{
    const auto own = app_ ? app_->solAddress() : std::nullopt;
    return own && trimmed(recipient_) == *own;
}

std::optional<std::uint64_t> SolanaScreenController::parsedAmount() const
{
    const std::string text = amountInput_.toStdString();
    return sendUSDC_ ? SolanaService::parseUSDC(text) : SolanaService::parseSOL(text);
}

bool SolanaScreenController::formValid() const
{
    const auto amount = parsedAmount();
    return SolanaService::validate(trimmed(recipient_)) && !recipientIsOwn() && amount && *amount > 0;
}

QVariant SolanaScreenController::preparedQml() const
{
    if (!prepared_)
        return {};
    const auto& send = *prepared_;
    QVariantMap map;
    map["recipient"] = QString::fromStdString(send.recipient);
    // What will be sent, to the last digit: the balances' 6-digit cut would show 1 lamport as 0.
    map["amountText"] = QString::fromStdString(send.isUSDC ? usdcText(send.amountUnits) + " USDC"
                                                           : TokenAmount::format(BigUInt(send.amountUnits), 9) + " SOL");
    map["networkName"] = QString::fromUtf8(send.network.displayName().data(),
                                           static_cast<qsizetype>(send.network.displayName().size()));
    map["feeText"] = QString::fromStdString(SolanaService::formatSOL(send.estimatedFeeLamports) + " SOL");
    map["createsTokenAccount"] = send.createsTokenAccount;
    return map;
}

QVariant SolanaScreenController::sentSignatureQml() const { return optionalText(sentSignature_); }
QVariant SolanaScreenController::errorMessageQml() const { return optionalText(errorMessage_); }

QString SolanaScreenController::explorerURL() const
{
    if (!sentSignature_ || !app_)
        return {};
    return QString::fromStdString(app_->solNetwork().explorerTxURL(*sentSignature_).value_or(std::string()));
}

void SolanaScreenController::setError(std::optional<std::string> message)
{
    errorMessage_ = std::move(message);
    emit changed();
}

void SolanaScreenController::estimate() { estimateAsync(); }

QCoro::Task<> SolanaScreenController::estimateAsync()
{
    const auto amount = parsedAmount();
    if (!amount || !app_)
        co_return;
    setError(std::nullopt);
    auto service = app_->solanaService();
    const std::string to = trimmed(recipient_);
    const bool isUSDC = sendUSDC_;
    QPointer self(this);
    const auto startedOn = app_->solNetwork();
    auto work = offThread([service, to, units = *amount, isUSDC] {
        return service->estimateSend(to, units, isUSDC);
    });
    auto outcome = co_await work;
    if (!self)
        co_return;
    if (!self->app_ || self->app_->solNetwork() != startedOn) {
        // Reviewed for a network that is no longer chosen: neither the send nor its failure applies.
    } else if (outcome.value) {
        self->prepared_ = *outcome.value;
        emit self->changed();
        self->dropStalePrepared();
    } else {
        self->setError(outcome.error);
    }
}

void SolanaScreenController::broadcast(const QString& password) { broadcastAsync(secureText(password)); }

QCoro::Task<> SolanaScreenController::broadcastAsync(SecureString password)
{
    if (!prepared_ || !app_ || sending_)
        co_return;
    sending_ = true;
    errorMessage_.reset();
    emit changed();
    QPointer self(this);
    QPointer<AppState> app(app_);
    auto work = offThread([keyManager = app_->keyManager(), service = app_->solanaService(),
                                       send = *prepared_, secret = std::make_shared<const SecureString>(std::move(password))] {
        // The phrase lives only inside this call.
        const auto wallet = std::make_unique<KeyManager::UnlockedWallet>(keyManager->unlock(secret->view()));
        return service->send(send, wallet->mnemonic.view());
    });
    auto outcome = co_await work;
    if (!outcome.value) {
        if (self) {
            self->sending_ = false;
            self->setError(outcome.error);
        }
        co_return;
    }
    if (self) {
        emit self->sent();
        self->sentSignature_ = *outcome.value;
        emit self->changed();
    }
    if (app)
        co_await app->refreshSolanaAsync();
    if (self) {
        self->sending_ = false;
        emit self->changed();
    }
}

void SolanaScreenController::leaveForm() { setError(std::nullopt); }

void SolanaScreenController::leaveConfirmation()
{
    prepared_.reset();
    emit changed();
}

void SolanaScreenController::finishSent()
{
    sentSignature_.reset();
    prepared_.reset();
    recipient_.clear();
    amountInput_.clear();
    emit changed();
}

} // namespace tarnwell
