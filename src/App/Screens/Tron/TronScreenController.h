#pragma once

#include "App/Screens/Chains/ChainScreenController.h"
#include "Services/TronService.h"

#include <cstdint>
#include <optional>

namespace tarnwell {

// The Tron screen: USDT (chosen first) or TRX, the form's checks, the estimate and the signed
// send as calls on the Tron service, and the warning when the TRX balance cannot pay the burn.
// Its view shows the estimate and the send as busy apart, so the user may estimate again
// while a send runs.
class TronScreenController : public ChainScreen<TronService::PreparedTronSend> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sendUSDT READ sendToken WRITE setSendToken NOTIFY sendTokenChanged)
    Q_PROPERTY(QVariant sentTxid READ sentResultQml NOTIFY sentResultChanged)
    Q_PROPERTY(bool trxWarning READ trxWarning NOTIFY trxWarningChanged)

public:
    explicit TronScreenController(QObject* parent = nullptr);

    // A USDT send whose estimated burn is above the TRX balance (0 while none is known).
    bool trxWarning() const;

signals:
    void trxWarningChanged();

protected:
    bool validRecipient(const std::string& recipient) const override;
    bool validAmount() const override;
    std::string networkDisplayName(const AppState& app) const override;
    bool onTestNetwork(const AppState& app) const override;
    std::function<TronService::PreparedTronSend()> estimateSend(AppState& app) const override;
    SignedWork send(AppState& app, const TronService::PreparedTronSend& prepared) const override;
    bool madeForCurrentNetwork(const AppState& app, const TronService::PreparedTronSend& prepared) const override;
    // {recipient, amount, network, fee, isUSDT}
    QVariantMap confirmationRows(const TronService::PreparedTronSend& send) const override;
    SendTarget target(const AppState& app, const TronService::PreparedTronSend& send) const override;

private:
    std::optional<std::uint64_t> parsedAmount() const;
};

} // namespace tarnwell
