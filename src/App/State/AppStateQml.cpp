#include "App/State/AppState.h"

#include "App/SecretText.h"
#include "App/State/LiveFrames.h"

namespace tarnwell {

QString AppState::preferencesSaveErrorQml() const
{
    return preferencesSaveError_
             ? QString::fromUtf8(preferencesSaveError_->data(), static_cast<qsizetype>(preferencesSaveError_->size()))
             : QString();
}

// --- QML operations ---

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

} // namespace tarnwell
