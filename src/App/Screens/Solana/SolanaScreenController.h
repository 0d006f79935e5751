#pragma once

#include "App/Screens/Chains/ChainScreenController.h"
#include "Services/SolanaService.h"

#include <cstdint>
#include <optional>

namespace tarnwell {

// The Solana screen: USDC (chosen first) or SOL, the form's checks, the estimate and the
// signed send as calls on the Solana service.
class SolanaScreenController : public ChainScreen<SolanaService::PreparedSOLSend> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool recipientIsOwn READ recipientIsOwn NOTIFY formChanged)

public:
    explicit SolanaScreenController(QObject* parent = nullptr);
    // Tests hand in their own state; QML uses the shared one.
    explicit SolanaScreenController(AppState* state, QObject* parent = nullptr);

    // The wallet's own Solana address: refused in the form, before any password is asked for.
    bool recipientIsOwn() const;
    bool formValid() const override;

protected:
    bool validRecipient(const std::string& recipient) const override;
    bool validAmount() const override;
    std::string networkDisplayName(const AppState& app) const override;
    bool onTestNetwork(const AppState& app) const override;
    std::function<SolanaService::PreparedSOLSend()> estimateSend(AppState& app) const override;
    SignedWork send(AppState& app, const SolanaService::PreparedSOLSend& prepared) const override;
    bool madeForCurrentNetwork(const AppState& app, const SolanaService::PreparedSOLSend& prepared) const override;
    // {recipient, amount, network, fee, createsTokenAccount}
    QVariantMap confirmationRows(const SolanaService::PreparedSOLSend& send) const override;
    SendTarget target(const AppState& app, const SolanaService::PreparedSOLSend& send) const override;

private:
    std::optional<std::uint64_t> parsedAmount() const;
};

} // namespace tarnwell
