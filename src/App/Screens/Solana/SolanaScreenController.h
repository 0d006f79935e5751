#pragma once

#include "App/Screens/Chains/AssetRow.h"
#include "App/Screens/Chains/ChainScreenController.h"
#include "App/Screens/Chains/PreparedSend.h"
#include "App/State/WalletContext.h"
#include "Services/SolanaService.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace tarnwell {

// The Solana screen: USDC (chosen first) or SOL, the form's checks, the estimate and the
// signed send as calls on the Solana service.
class SolanaScreenController : public tarnwell::ChainScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool recipientIsOwn READ recipientIsOwn NOTIFY changed)
    Q_PROPERTY(bool createsTokenAccount READ createsTokenAccount NOTIFY changed)
    Q_PROPERTY(QList<tarnwell::AssetRow> assetRows READ assetRows NOTIFY changed)
    Q_PROPERTY(QString balanceLine READ balanceLine NOTIFY changed)

public:
    explicit SolanaScreenController(QObject* parent = nullptr);

    // The prepared send, as the service made it; none while there is none.
    const SolanaService::PreparedSOLSend* prepared() const { return preparedAs<SolanaService::PreparedSOLSend>(); }
    // What the prepared send is made of (PreparedSend::of): its confirmation's rows, the
    // network it goes to and the work that signs and sends it.
    static Confirmation confirmationRows(const SolanaService::PreparedSOLSend& send);
    static SendTarget target(const WalletContext& app, const SolanaService::PreparedSOLSend& send);
    static PreparedSend::SignedWork send(WalletContext& app, const SolanaService::PreparedSOLSend& prepared);

    // The wallet's own Solana address: refused in the form, before any password is asked for.
    bool recipientIsOwn() const;
    bool formValid() const override;
    // The prepared send funds the recipient's USDC account: the confirmation says so.
    bool createsTokenAccount() const { return prepared() && prepared()->createsTokenAccount; }

    // The balance card's rows, USDC's then SOL's, as the screen shows them (0 while none are
    // known): "1.5", "1.234567 SOL".
    QList<AssetRow> assetRows() const;
    // The form's line for the chosen asset: "Balance: 1.5 USDC".
    QString balanceLine() const;

protected:
    bool validRecipient(const std::string& recipient) const override;
    bool validAmount() const override;
    std::function<PreparedSend()> estimateSend(WalletContext& app) const override;

private:
    const ChainStateFor<sol::Network>* chain() const { return chainAs<ChainStateFor<sol::Network>>(); }
    using Balances = ChainStateFor<sol::Network>::Balances;
    Balances shownBalances() const { return shownBalancesOf<ChainStateFor<sol::Network>>(); }
    std::optional<std::uint64_t> parsedAmount() const;
};

} // namespace tarnwell
