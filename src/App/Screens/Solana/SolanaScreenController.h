#pragma once

#include "App/Screens/Chains/AssetRow.h"
#include "App/Screens/Chains/ChainScreenOf.h"
#include "App/State/AppState.h"
#include "Services/SolanaService.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace tarnwell {

// The Solana screen: USDC (chosen first) or SOL, the form's checks, the estimate and the
// signed send as calls on the Solana service.
class SolanaScreenController
#ifdef Q_MOC_RUN
    : public tarnwell::ChainScreenController
#else
    : public ChainScreenOf<AppState::SolanaState, SolanaService::PreparedSOLSend>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool recipientIsOwn READ recipientIsOwn NOTIFY formChanged)
    Q_PROPERTY(bool createsTokenAccount READ createsTokenAccount NOTIFY preparedChanged)
    Q_PROPERTY(QList<tarnwell::AssetRow> assetRows READ assetRows NOTIFY balancesChanged)
    Q_PROPERTY(QString balanceLine READ balanceLine NOTIFY balancesChanged)

public:
    explicit SolanaScreenController(QObject* parent = nullptr);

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
    void connectState(AppState& app) override;
    bool validRecipient(const std::string& recipient) const override;
    bool validAmount() const override;
    std::function<SolanaService::PreparedSOLSend()> estimateSend(AppState& app) const override;
    SignedWork send(AppState& app, const SolanaService::PreparedSOLSend& prepared) const override;
    Confirmation confirmationRows(const SolanaService::PreparedSOLSend& send) const override;
    SendTarget target(const AppState& app, const SolanaService::PreparedSOLSend& send) const override;

private:
    std::optional<std::uint64_t> parsedAmount() const;
};

} // namespace tarnwell
