#pragma once

#include "App/Screens/Chains/AssetRow.h"
#include "App/Screens/Chains/ChainScreenOf.h"
#include "App/State/AppState.h"
#include "Services/TronService.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace tarnwell {

// The Tron screen: USDT (chosen first) or TRX, the form's checks, the estimate and the signed
// send as calls on the Tron service, and the warning when the TRX balance cannot pay the burn.
// Its view shows the estimate's busy state on the form and the send's on the confirmation;
// as on every chain screen, no estimate starts while a send runs.
class TronScreenController
#ifdef Q_MOC_RUN
    : public tarnwell::ChainScreenController
#else
    : public ChainScreenOf<AppState::TronState, TronService::PreparedTronSend>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool trxWarning READ trxWarning NOTIFY trxWarningChanged)
    Q_PROPERTY(QList<tarnwell::AssetRow> assetRows READ assetRows NOTIFY balancesChanged)
    Q_PROPERTY(QString balanceLine READ balanceLine NOTIFY balancesChanged)

public:
    explicit TronScreenController(QObject* parent = nullptr);

    // A USDT send whose estimated burn is above the TRX balance (0 while none is known).
    bool trxWarning() const;

    // The balance card's rows, USDT's then TRX's, as the screen shows them (0 while none are
    // known): "25", "1.5 TRX".
    QList<AssetRow> assetRows() const;
    // The form's line for the chosen asset: "Balance: 25 USDT".
    QString balanceLine() const;

signals:
    void trxWarningChanged();

protected:
    void connectState(AppState& app) override;
    bool validRecipient(const std::string& recipient) const override;
    bool validAmount() const override;
    std::function<TronService::PreparedTronSend()> estimateSend(AppState& app) const override;
    SignedWork send(AppState& app, const TronService::PreparedTronSend& prepared) const override;
    Confirmation confirmationRows(const TronService::PreparedTronSend& send) const override;
    SendTarget target(const AppState& app, const TronService::PreparedTronSend& send) const override;

private:
    std::optional<std::uint64_t> parsedAmount() const;
};

} // namespace tarnwell
