#include "App/Screens/Bitcoin/BitcoinScreenController.h"
#include "App/SecretText.h"

#include "App/State/AppState.h"
#include "App/Screens/Chains/ChainScreenSupport.h"
#include "App/OffThread.h"
#include "Models/WalletError.h"

#include <QUrl>
#include <QVariantMap>

#include <memory>

// Work is started into a local future and awaited in a statement of its own: GCC 12 destroys
// the captures of a lambda temporary inside a co_await expression twice.

namespace tarnwell {

namespace {
const char* const notConfigured = "Bitcoin wallet not configured.";

std::string btcText(std::uint64_t sats) { return BitcoinService::formatBTC(sats); }
} // namespace

BitcoinScreenController::BitcoinScreenController(QObject* parent) : BitcoinScreenController(AppState::instance(), parent) {}

BitcoinScreenController::BitcoinScreenController(AppState* state, QObject* parent) : QObject(parent), app_(state)
{
    if (!app_)
        return;
    connect(app_, &AppState::btcNetworkChanged, this, &BitcoinScreenController::changed);
    // A transaction built for one network is never confirmed under the other.
    connect(app_, &AppState::btcNetworkChanged, this, [this] {
        if (prepared_ && prepared_->network != network())
            leaveConfirmation();
    });
}

BitcoinService::BTCNetwork BitcoinScreenController::network() const
{
    if (!app_ || app_->btcNetwork() == BitcoinChain::Network::signet)
        return BitcoinService::BTCNetwork::signet;
    return BitcoinService::BTCNetwork::mainnet;
}

void BitcoinScreenController::setRecipient(const QString& value)
{
    if (recipient_ == value)
        return;
    recipient_ = value;
    emit changed();
}

void BitcoinScreenController::setAmountInput(const QString& value)
{
    if (amountInput_ == value)
        return;
    amountInput_ = value;
    emit changed();
}

bool BitcoinScreenController::recipientInvalid() const
{
    const std::string to = recipient_.trimmed().toStdString();
    return !to.empty() && !BitcoinService::validate(to, network());
}

bool BitcoinScreenController::sendFormValid() const
{
    const auto amount = BitcoinService::parseBTC(amountInput_.toStdString());
    return BitcoinService::validate(recipient_.trimmed().toStdString(), network()) && amount && *amount > 0;
}

QVariant BitcoinScreenController::feesQml() const
{
    if (!fees_)
        return {};
    QVariantMap map;
    map["fastest"] = static_cast<qulonglong>(fees_->fastest);
    map["halfHour"] = static_cast<qulonglong>(fees_->halfHour);
    map["hour"] = static_cast<qulonglong>(fees_->hour);
    map["economy"] = static_cast<qulonglong>(fees_->economy);
    return map;
}

void BitcoinScreenController::setSelectedRateQml(int rate)
{
    if (rate < 0 || static_cast<std::uint64_t>(rate) == selectedRate_)
        return;
    selectedRate_ = static_cast<std::uint64_t>(rate);
    emit changed();
}

QVariant BitcoinScreenController::preparedQml() const
{
    if (!prepared_)
        return {};
    const auto& send = *prepared_;
    QVariantMap map;
    map["recipient"] = QString::fromStdString(send.recipient);
    map["amountText"] = QString::fromStdString(btcText(send.amountSats) + " BTC");
    map["networkName"] = QString::fromStdString(send.network.displayName());
    map["feeText"] = QString::fromStdString(btcText(send.feeSats) + " BTC (" + std::to_string(send.feeRateSatVb) +
                                            " sat/vB)");
    // A sum past 64 bits cannot come from a real wallet; show the largest count then.
    const std::uint64_t total = send.amountSats + send.feeSats < send.amountSats ? UINT64_MAX
                                                                                  : send.amountSats + send.feeSats;
    map["totalText"] = QString::fromStdString(btcText(total) + " BTC");
    return map;
}

QVariant BitcoinScreenController::sentTxidQml() const { return optionalText(sentTxid_); }
QVariant BitcoinScreenController::errorMessageQml() const { return optionalText(errorMessage_); }
QVariant BitcoinScreenController::receiveAddressQml() const { return optionalText(receiveAddress_); }
QString BitcoinScreenController::networkName() const { return QString::fromStdString(network().displayName()); }

QString BitcoinScreenController::explorerURL() const
{
    if (!sentTxid_)
        return {};
    return QString::fromStdString(network().explorerTxURL(*sentTxid_));
}

QString BitcoinScreenController::explorerHost()
{
    return QUrl(QString::fromUtf8(BitcoinService::defaultPrimaryBase.data(),
                                  static_cast<qsizetype>(BitcoinService::defaultPrimaryBase.size())))
        .host();
}

void BitcoinScreenController::setError(std::optional<std::string> message)
{
    errorMessage_ = std::move(message);
    emit changed();
}

void BitcoinScreenController::loadFees() { loadFeesAsync(); }

QCoro::Task<> BitcoinScreenController::loadFeesAsync()
{
    auto service = app_ ? app_->bitcoinService() : nullptr;
    if (!service)
        co_return;
    QPointer self(this);
    auto work = offThread([service] { return service->recommendedFees(); });
    auto outcome = co_await work;
    if (!self || !outcome.value)
        co_return;
    self->fees_ = *outcome.value;
    self->selectedRate_ = outcome.value->halfHour;
    emit self->changed();
}

void BitcoinScreenController::prepare() { prepareAsync(); }

QCoro::Task<> BitcoinScreenController::prepareAsync()
{
    const auto amount = BitcoinService::parseBTC(amountInput_.toStdString());
    if (!amount)
        co_return;
    setError(std::nullopt);
    auto service = app_ ? app_->bitcoinService() : nullptr;
    if (!service) {
        setError(notConfigured);
        co_return;
    }
    QPointer self(this);
    auto work = offThread([service, to = recipient_.trimmed().toStdString(), sats = *amount, rate = selectedRate_] {
        return service->prepareSend(to, sats, rate, false);
    });
    auto outcome = co_await work;
    if (!self)
        co_return;
    if (outcome.value) {
        self->prepared_ = *outcome.value;
        emit self->changed();
    } else {
        self->setError(outcome.error);
    }
}

void BitcoinScreenController::leaveConfirmation() { leaveConfirmationAsync(); }

QCoro::Task<> BitcoinScreenController::leaveConfirmationAsync()
{
    prepared_.reset();
    emit changed();
    auto service = app_ ? app_->bitcoinService() : nullptr;
    if (!service)
        co_return;
    auto work = offThread([service] { service->cancelPending(); });
    co_await work;
}

void BitcoinScreenController::broadcast(const QString& password) { broadcastAsync(secureText(password)); }

QCoro::Task<> BitcoinScreenController::broadcastAsync(SecureString password)
{
    if (!app_ || sending_)
        co_return;
    sending_ = true;
    errorMessage_.reset();
    emit changed();
    auto service = app_->bitcoinService();
    if (!service) {
        sending_ = false;
        setError("Nothing to send.");
        co_return;
    }
    QPointer self(this);
    QPointer<AppState> app(app_);
    auto work = offThread([keyManager = app_->keyManager(), service, secret = std::make_shared<const SecureString>(std::move(password))] {
        // The phrase lives only inside this call.
        const auto wallet = std::make_unique<KeyManager::UnlockedWallet>(keyManager->unlock(secret->view()));
        return service->signAndBroadcast(wallet->mnemonic.view());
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
        self->sentTxid_ = *outcome.value;
        emit self->changed();
    }
    if (app)
        co_await app->refreshBitcoinAsync();
    if (self) {
        self->sending_ = false;
        emit self->changed();
    }
}

void BitcoinScreenController::switchNetwork(const QString& password) { switchNetworkAsync(secureText(password)); }

QCoro::Task<> BitcoinScreenController::switchNetworkAsync(SecureString password)
{
    if (!app_)
        co_return;
    const auto target = app_->btcNetwork() == BitcoinChain::Network::mainnet ? BitcoinChain::Network::signet
                                                                               : BitcoinChain::Network::mainnet;
    setError(std::nullopt);
    QPointer self(this);
    auto failure = co_await app_->switchBitcoinNetworkAsync(target, std::move(password));
    if (!self)
        co_return;
    if (failure)
        self->setError(*failure);
    else
        emit self->switched();
}

void BitcoinScreenController::clearReceiveAddress()
{
    receiveAddress_.reset();
    emit changed();
}

void BitcoinScreenController::revealAddress() { revealAddressAsync(); }

QCoro::Task<> BitcoinScreenController::revealAddressAsync()
{
    auto service = app_ ? app_->bitcoinService() : nullptr;
    if (!service) {
        setError(notConfigured);
        co_return;
    }
    QPointer self(this);
    auto work = offThread([service] { return service->receiveAddress(); });
    auto outcome = co_await work;
    if (!self)
        co_return;
    if (outcome.value) {
        self->receiveAddress_ = *outcome.value;
        emit self->changed();
    } else {
        self->setError(outcome.error);
    }
}

void BitcoinScreenController::leaveForm() { setError(std::nullopt); }

void BitcoinScreenController::finishSent()
{
    sentTxid_.reset();
    prepared_.reset();
    recipient_.clear();
    amountInput_.clear();
    emit changed();
}

} // namespace tarnwell
