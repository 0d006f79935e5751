#pragma once

#include "App/Screens/Chains/AssetRow.h"
#include "App/Screens/Chains/ChainScreenController.h"
#include "App/Screens/Chains/PreparedSend.h"
#include "App/State/WalletContext.h"
#include "Services/TronService.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace tarnwell {

// The Tron screen: USDT (chosen first) or TRX, the form's checks, the estimate and the signed
// send as calls on the Tron service, and the warning when the TRX balance cannot pay the burn.
// Its view shows the estimate's busy state on the form and the send's on the confirmation;
// as on every chain screen, no estimate starts while a send runs.
class TronScreenController : public tarnwell::ChainScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool trxWarning READ trxWarning NOTIFY changed)
    Q_PROPERTY(QList<tarnwell::AssetRow> assetRows READ assetRows NOTIFY changed)
    Q_PROPERTY(QString balanceLine READ balanceLine NOTIFY changed)

public:
    explicit TronScreenController(QObject* parent = nullptr);

    // The prepared send, as the service made it; none while there is none.
    const TronService::PreparedTronSend* prepared() const { return preparedAs<TronService::PreparedTronSend>(); }
    // What the prepared send is made of (PreparedSend::of): its confirmation's rows, the
    // network it goes to and the work that signs and sends it.
    static Confirmation confirmationRows(const TronService::PreparedTronSend& send);
    static SendTarget target(const WalletContext& app, const TronService::PreparedTronSend& send);
    static PreparedSend::SignedWork send(WalletContext& app, const TronService::PreparedTronSend& prepared);

    // A USDT send whose estimated burn is above the TRX balance (0 while none is known).
    bool trxWarning() const;

    // The balance card's rows, USDT's then TRX's, as the screen shows them (0 while none are
    // known): "25", "1.5 TRX".
    QList<AssetRow> assetRows() const;
    // The form's line for the chosen asset: "Balance: 25 USDT".
    QString balanceLine() const;

protected:
    bool validRecipient(const std::string& recipient) const override;
    bool validAmount() const override;
    std::function<PreparedSend()> estimateSend(WalletContext& app) const override;

private:
    const ChainStateFor<tron::Network>* chain() const { return chainAs<ChainStateFor<tron::Network>>(); }
    using Balances = ChainStateFor<tron::Network>::Balances;
    Balances shownBalances() const { return shownBalancesOf<ChainStateFor<tron::Network>>(); }
    std::optional<std::uint64_t> parsedAmount() const;
};

} // namespace tarnwell
