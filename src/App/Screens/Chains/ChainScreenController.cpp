#include "App/Screens/Chains/ChainScreenController.h"

#include "App/State/AppState.h"
#include "App/OffThread.h"
#include "Models/WalletError.h"
#include "Services/KeyManager.h"

#include <QByteArray>

namespace tarnwell {

ChainScreenController::ChainScreenController(QObject* parent) : QObject(parent), appState_(AppState::instance()) {}

void ChainScreenController::setAppState(AppState* state)
{
    appState_ = state;
    connectNetwork();
}

void ChainScreenController::followNetwork(NetworkSignal changed)
{
    networkChanged_ = changed;
    connectNetwork();
}

void ChainScreenController::connectNetwork()
{
    if (AppState* app = appState_.data(); app && networkChanged_)
        connect(app, networkChanged_, this, &ChainScreenController::onNetworkChanged, Qt::UniqueConnection);
}

void ChainScreenController::onNetworkChanged()
{
    ++networkSwitches_;
    dropStalePrepared();
}

void ChainScreenController::dropStalePrepared()
{
    if (preparedIsStale())
        clearPrepared();
}

AppState* ChainScreenController::appState() const { return appState_.data(); }

void ChainScreenController::setMode(const QString& mode)
{
    if (mode_ == mode) {
        return;
    }
    mode_ = mode;
    emit modeChanged();
}

void ChainScreenController::setRecipient(const QString& text)
{
    if (recipient_ == text) {
        return;
    }
    recipient_ = text;
    emit recipientChanged();
}

void ChainScreenController::setAmountInput(const QString& text)
{
    if (amountInput_ == text) {
        return;
    }
    amountInput_ = text;
    emit amountInputChanged();
}

QVariant ChainScreenController::errorMessageQml() const
{
    return errorMessage_ ? QVariant(*errorMessage_) : QVariant();
}

QVariant ChainScreenController::sentResultQml() const { return sent_ ? QVariant(*sent_) : QVariant(); }

void ChainScreenController::setErrorMessage(std::optional<QString> text)
{
    if (errorMessage_ == text) {
        return;
    }
    errorMessage_ = std::move(text);
    emit errorMessageChanged();
}

void ChainScreenController::setSentResult(std::optional<QString> text)
{
    if (sent_ == text) {
        return;
    }
    sent_ = std::move(text);
    emit sentResultChanged();
}

void ChainScreenController::backFromForm()
{
    setMode(QStringLiteral("overview"));
    setErrorMessage(std::nullopt);
}

void ChainScreenController::sentDone()
{
    setSentResult(std::nullopt);
    clearPrepared();
    setRecipient(QString());
    setAmountInput(QString());
    setMode(QStringLiteral("overview"));
}

void ChainScreenController::backFromConfirm() { clearPrepared(); }

std::string ChainScreenController::trimmedRecipient() const { return recipient_.trimmed().toStdString(); }

QCoro::Task<ChainScreenController::Unlocked> ChainScreenController::unlockPhrase(
    std::shared_ptr<KeyManager> keyManager, SecureString password)
{
    if (!keyManager) {
        co_return Unlocked{nullptr, WalletError::noVault().what()};
    }
    auto shared = std::make_shared<const SecureString>(std::move(password));
    auto work = offThread([keyManager, shared]() {
        auto wallet = keyManager->unlock(shared->view());
        return std::make_shared<const SecureString>(std::move(wallet.mnemonic));
    });
    auto outcome = co_await std::move(work);
    if (!outcome.value) {
        co_return Unlocked{nullptr, outcome.error};
    }
    co_return Unlocked{std::move(*outcome.value), {}};
}

} // namespace tarnwell
