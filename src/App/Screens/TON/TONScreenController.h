#pragma once

#include "App/Screens/Chains/AssetRow.h"
#include "App/Screens/Chains/ChainScreenController.h"
#include "App/Screens/Chains/PreparedSend.h"
#include "App/State/WalletContext.h"
#include "Services/TONService.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace tarnwell {

// The TON screen: TON or USDT, the form's checks, the estimate and the signed send as calls
// on the TON service. Its view shows one busy state for the estimate and the send.
class TONScreenController : public tarnwell::ChainScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool deployNoteShown READ deployNoteShown NOTIFY changed)
    Q_PROPERTY(QList<tarnwell::AssetRow> assetRows READ assetRows NOTIFY changed)
    Q_PROPERTY(QString balanceLine READ balanceLine NOTIFY changed)

public:
    explicit TONScreenController(QObject* parent = nullptr);

    // The prepared send, as the service made it; none while there is none.
    const TONService::PreparedTONSend* prepared() const { return preparedAs<TONService::PreparedTONSend>(); }
    // What the prepared send is made of (PreparedSend::of): its confirmation's rows, the
    // network it goes to and the work that signs and sends it.
    static Confirmation confirmationRows(const TONService::PreparedTONSend& send);
    // The link is the account's page on the explorer: the send's reference is no link of its own.
    static SendTarget target(const WalletContext& app, const TONService::PreparedTONSend& send);
    static PreparedSend::SignedWork send(WalletContext& app, const TONService::PreparedTONSend& prepared);

    // USDT is a main-network jetton: its row shows there only.
    bool usdtShown() const;
    // On the main network; a USDT choice carried over to the test network keeps the picker,
    // so the way back to TON stays open.
    bool assetPickerShown() const override;
    // The sent view links to the account's page: none while the account was not known.
    bool linkShown() const override { return !flow()->explorerURL().isEmpty(); }
    // An undeployed account that holds TON.
    bool deployNoteShown() const;
    // The balance card's rows, USDT's (shown where usdtShown) then TON's, as the screen shows
    // them (0 while none are known): "1.5", "1.234567 TON".
    QList<AssetRow> assetRows() const;
    // The form's line for the chosen asset: "Balance: 1.5 USDT".
    QString balanceLine() const;

protected:
    bool validRecipient(const std::string& recipient) const override;
    bool validAmount() const override;
    std::function<PreparedSend()> estimateSend(WalletContext& app) const override;

private:
    const ChainStateFor<ton::Network>* chain() const { return chainAs<ChainStateFor<ton::Network>>(); }
    using Balances = ChainStateFor<ton::Network>::Balances;
    Balances shownBalances() const { return shownBalancesOf<ChainStateFor<ton::Network>>(); }
    std::optional<std::uint64_t> parsedAmount() const;
};

} // namespace tarnwell
