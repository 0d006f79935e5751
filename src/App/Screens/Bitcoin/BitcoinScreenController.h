#pragma once

#include "App/Screens/Chains/AssetRow.h"
#include "App/Screens/Chains/ChainScreenController.h"
#include "App/Screens/Chains/PreparedSend.h"
#include "App/State/WalletContext.h"
#include "Services/BitcoinService.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwell {

// The Bitcoin screen: the form with its checks for the current network, sends at a chosen
// fee rate (the service keeps the prepared transaction until it is signed or dropped), the
// network switch with the vault password, and the reveal of a fresh receive address.
class BitcoinScreenController : public tarnwell::ChainScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString explorerHost READ explorerHost CONSTANT)
    Q_PROPERTY(bool scanned READ scanned NOTIFY changed)
    Q_PROPERTY(QList<tarnwell::AssetRow> assetRows READ assetRows NOTIFY changed)
    Q_PROPERTY(QString balanceLine READ balanceLine NOTIFY changed)
    Q_PROPERTY(bool syncEnabled READ syncEnabled NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(QVariantList feeOptions READ feeOptions NOTIFY changed)
    Q_PROPERTY(int selectedFeeIndex READ selectedFeeIndex NOTIFY changed)
    Q_PROPERTY(QString selectedFeeText READ selectedFeeText NOTIFY changed)
    Q_PROPERTY(QString switchLabel READ switchLabel NOTIFY changed)
    Q_PROPERTY(bool switchPasswordTyped READ switchPasswordTyped WRITE setSwitchPasswordTyped NOTIFY changed)
    Q_PROPERTY(bool switchAllowed READ switchAllowed NOTIFY changed)
    Q_PROPERTY(bool switching READ switching NOTIFY changed)
    Q_PROPERTY(bool networkPanelOpen READ networkPanelOpen WRITE setNetworkPanelOpen NOTIFY changed)

public:
    explicit BitcoinScreenController(QObject* parent = nullptr);

    // The prepared send, as the service made it; none while there is none.
    const BitcoinService::PreparedBTCSend* prepared() const { return preparedAs<BitcoinService::PreparedBTCSend>(); }
    // What the prepared send is made of (PreparedSend::of): its confirmation's rows, the
    // network it goes to and the work that signs and sends it.
    static Confirmation confirmationRows(const BitcoinService::PreparedBTCSend& send);
    static SendTarget target(const WalletContext& app, const BitcoinService::PreparedBTCSend& send);
    static PreparedSend::SignedWork send(WalletContext& app, const BitcoinService::PreparedBTCSend& prepared);

    const std::optional<std::string>& receiveAddress() const { return receiveAddress_; }
    // The revealed address, "" until one is.
    QString receiveAddressQml() const override;
    static QString explorerHost();
    // Also not while the network switch pressed here is rebuilding the wallet.
    bool escapeCloses() const override { return ChainScreenController::escapeCloses() && !switchPending(); }

    // Whether a scan has reported a balance yet; before it nothing is known, not even 0.
    bool scanned() const;
    // The balance card's one row, BTC's: its total ("0.0015 BTC", or "Not scanned yet"), its
    // value line (none before a scan reported a balance) and, while something is pending,
    // "0.001 confirmed + 0.0005 pending" under it.
    QList<AssetRow> assetRows() const;
    // The form's line: "Balance: 0.0015 BTC", or "Balance: not scanned yet".
    QString balanceLine() const;
    // A press while a scan runs would only wait for that scan.
    bool syncEnabled() const;
    // A scan is under way.
    bool syncing() const;
    // The fee picker's rows, {text, value}, fastest first; empty until the rates arrived.
    QVariantList feeOptions() const;
    // The row of the chosen rate (the first of equal ones), -1 when none shows it.
    int selectedFeeIndex() const;
    // What the picker shows: the row of the rate the next "Review" prepares at; "" when none.
    QString selectedFeeText() const;
    // A row picked in the fee picker; its rate is read from the rates here, not from the view.
    Q_INVOKABLE void chooseFee(int row);
    // The network panel's button: the other network, the one a switch goes to.
    QString switchLabel() const;
    // The switch button needs a typed password and no switch of the network under way.
    bool switchPasswordTyped() const { return switchPasswordTyped_; }
    void setSwitchPasswordTyped(bool typed);
    bool switchAllowed() const;
    // A switch of the network is under way, also one started on another sheet or window
    // (from the vault opening to the new wallet's first sync).
    bool switching() const;
    // Whether the network panel is open: a failed switch opens it (the failure shows there),
    // a switch that went through folds it.
    bool networkPanelOpen() const { return networkPanelOpen_; }
    void setNetworkPanelOpen(bool open);

    // When the sheet is shown: the recommended rates, and the half-hour rate chosen.
    Q_INVOKABLE void loadFees();
    // The network panel's button; `switched()` on success, otherwise `errorMessage` with the
    // overview and the panel open, also where it was folded meanwhile.
    Q_INVOKABLE void switchNetwork(QObject* passwordField);
    // The overview's "Receive" empties the address; entering receive mode reveals one.
    Q_INVOKABLE void clearReceiveAddress();
    Q_INVOKABLE void revealAddress();

    QCoro::Task<> loadFeesAsync();
    // Also drops the transaction the service keeps for signing.
    QCoro::Task<> backFromConfirmAsync() override;
    QCoro::Task<> switchNetworkAsync(KeyManager::Password password);
    QCoro::Task<> revealAddressAsync();

signals:
    void switched();

protected:
    void connectState(WalletContext& app) override;
    bool validRecipient(const std::string& recipient) const override;
    bool validAmount() const override;
    std::function<PreparedSend()> estimateSend(WalletContext& app) const override;

private:
    const ChainStateFor<btc::Network>* chain() const { return chainAs<ChainStateFor<btc::Network>>(); }
    using Balances = ChainStateFor<btc::Network>::Balances;
    Balances shownBalances() const { return shownBalancesOf<ChainStateFor<btc::Network>>(); }
    btc::Network network() const;
    // The network a switch goes to: the other one.
    btc::Network switchTarget() const;
    // This screen's own switch runs and its network is not published yet.
    bool switchPending() const;
    void setSwitchFrom(std::optional<btc::Network> from);

    std::optional<std::string> receiveAddress_;
    std::optional<BitcoinService::FeeRates> fees_;
    std::uint64_t selectedRate_ = 2;
    // The network this screen's own switch started from, from its press until it has ended:
    // Escape waits for it while that network is still the chain's (`switching` runs on to the
    // first sync).
    std::optional<btc::Network> switchFrom_;
    bool switchPasswordTyped_ = false;
    bool networkPanelOpen_ = false;
};

} // namespace tarnwell
