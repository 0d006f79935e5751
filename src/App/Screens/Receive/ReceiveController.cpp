/*
 * Shows QML the wallet context's address, whether a QR code can be drawn for it, and a caption
 * naming the selected network. setAppState passes the state's context to setContext, which routes
 * the context's address and network signals into the one changed signal. Every getter reads the
 * context on each call, so nothing here goes stale. Without a context the getters return empty or
 * false, except network, which names baseSepolia.
 */
#include "App/Screens/Receive/ReceiveController.h"

#include "App/Format.h"
#include "App/State/AppState.h"
#include "Utils/BigUInt.h"
#include "Utils/QRCode.h"

namespace tarnwell {

ReceiveController::ReceiveController(QObject* parent) : QObject(parent) { }

void ReceiveController::setAppState(AppState* appState)
{
    // Handing over the same state again does nothing, so no change signal fires.
    if (appState_ == appState) return;
    appState_ = appState;
    setContext(appState ? appState->asContext() : nullptr);
    emit appStateChanged();
}

void ReceiveController::setContext(std::shared_ptr<WalletContext> context)
{
    // The old context's connections go first; otherwise it would keep emitting changed here after
    // being replaced.
    disconnect(addressConnection_);
    disconnect(networkConnection_);
    context_ = std::move(context);
    if (context_) {
        addressConnection_ = connect(context_.get(), &WalletContext::addressChanged, this, &ReceiveController::changed);
        networkConnection_ = connect(context_.get(), &WalletContext::networkChanged, this, &ReceiveController::changed);
    }
    // Emitted even for a null context, so QML re-reads the properties and clears them.
    emit changed();
}

bool ReceiveController::hasAddress() const
{
    if (!context_) return false;
    const auto known = context_->address();
    // An address that is present but empty counts as none.
    return known && !known->empty();
}

QString ReceiveController::address() const
{
    return hasAddress() ? QString::fromStdString(*context_->address()) : QString();
}

QString ReceiveController::network() const
{
    return QString::fromStdString(std::string(rawValue(context_ ? context_->network() : EvmNetwork::baseSepolia)));
}

bool ReceiveController::showsQR() const
{
    if (!hasAddress()) return false;
    // The image is made only to learn whether one can be made; the image itself is thrown away.
    return QRCode::image(*context_->address(), 240).has_value();
}

QString ReceiveController::qrSource() const { return showsQR() ? Format::qrSource(address()) : QString(); }

QString ReceiveController::caption() const
{
    // No context, no caption.
    if (!context_) return {};
    const ChainConfig& config = networkConfig(context_->network());
    return QStringLiteral("Send only assets on ") + QString::fromStdString(config.displayName)
         + QStringLiteral(" (chain ID ") + QString::fromStdString(bigint::toDecimal(config.chainID))
         + QStringLiteral(") to this address.");
}

} // namespace tarnwell
