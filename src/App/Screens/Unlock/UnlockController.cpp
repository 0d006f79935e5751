#include "App/Screens/Unlock/UnlockController.h"

#include "App/SecretText.h"
#include "App/State/LiveFrames.h"

#include <optional>
#include <string>

namespace tarnwell {

UnlockController::UnlockController(QObject* parent) : QObject(parent) { }

void UnlockController::setAppState(AppState* state)
{
    if (appState_ == state) return;
    appState_ = state;
    emit changed();
}

void UnlockController::setPasswordTyped(bool typed)
{
    if (passwordTyped_ == typed) return;
    passwordTyped_ = typed;
    emit changed();
}

QString UnlockController::buttonText() const
{
    return unlocking_ ? QStringLiteral("Unlocking\u2026") : QStringLiteral("Unlock");
}

void UnlockController::unlock(QObject* passwordField)
{
    // Checked before the field is read: a refused press reads no secret.
    if (!unlockAllowed()) return;
    unlockAsync(securePassword(passwordField));
}

QCoro::Task<> UnlockController::unlockAsync(KeyManager::Password password)
{
    const LiveFrames::Guard frame;
    WalletContext* app = appState_;
    if (!app || unlocking_) co_return;
    unlocking_ = true;
    errorMessage_.clear();
    emit changed();
    // The screen may be gone when the attempt ends: an unlock replaces it with the home screen.
    QPointer self(this);
    auto attempt = app->unlockAsync(std::move(password));
    const std::optional<std::string> failure = co_await std::move(attempt);
    if (!self) co_return;
    unlocking_ = false;
    if (failure) errorMessage_ = QString::fromStdString(*failure);
    emit changed();
    if (!failure) emit passwordUsed();
}

} // namespace tarnwell
