#pragma once

#include "App/Confirmation.h"
#include "App/SendFlow.h"
#include "App/SendOutcome.h"
#include "App/State/AppState.h"
#include "App/State/WalletContext.h"
#include "Chains/Ethereum/Asset.h"
#include "Platform/SecureBytes.h"
#include "Services/TransactionService.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tarnwell {

// The logic of the EVM send sheet: the form with its checks, the estimate of a priced
// transfer, the signing and broadcast with the typed password, the history entry and the
// receipt tracking. One instance per opening of the sheet. It speaks the chain screens' words
// (ChainScreenController): the same pieces, steps and outcome.
class SendController : public QObject, public SendFlow::Rules {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarnwell::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    // The send: what the shared pieces read.
    Q_PROPERTY(tarnwell::SendFlow* flow READ flow CONSTANT)
    Q_PROPERTY(QStringList assets READ assets NOTIFY changed)
    Q_PROPERTY(int assetIndex READ assetIndex WRITE setAssetIndex NOTIFY changed)
    Q_PROPERTY(RecipientNote verdict READ verdict NOTIFY changed)
    Q_PROPERTY(QString verdictText READ verdictText NOTIFY changed)
    Q_PROPERTY(QString assetSymbol READ assetSymbol NOTIFY changed)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    // The network every view of the sheet names (its string form): the selected one on the
    // form, the reviewed one from the confirmation on, the one sent on in the result.
    Q_PROPERTY(QString shownNetwork READ shownNetwork NOTIFY changed)

public:
    // What the sheet shows; a broadcast that may have gone out and no node said keeps its
    // hash and offers no way back to sign it, or a new nonce, again.
    using SendPiece = SendFlow::SendPiece;
    // What the recipient field's note says: nothing (an empty field), a valid address, one
    // without a checksum, or no address.
    enum class RecipientNote { Empty, Valid, NoChecksum, Invalid };
    Q_ENUM(RecipientNote)

    explicit SendController(QObject* parent = nullptr);

    // The central state this sheet works on. QML hands over the AppState singleton; tests
    // hand a context directly.
    AppState* appState() const { return appState_; }
    void setAppState(AppState* appState);
    void setContext(std::shared_ptr<WalletContext> context);

    // The send the sheet runs (the form, the confirmation, the outcome).
    SendFlow* flow() const { return flow_; }

    // Escape may close the sheet, except while signing and broadcasting: that step has no way
    // out, and its outcome (the hash, the link) would be lost.
    bool escapeCloses() const override { return !flow_->sending(); }
    QStringList assets() const;
    int assetIndex() const;
    void setAssetIndex(int index);
    const Asset& asset() const noexcept { return asset_; }

    RecipientNote verdict() const;
    QString verdictText() const;
    QString assetSymbol() const;
    QString balanceText() const;
    BigUInt assetBalance() const;
    bool formValid() const override;
    // "Review" may be pressed: the form is valid and no estimate or send is under way.
    bool reviewEnabled() const override { return formValid() && !flow_->estimating() && !flow_->sending(); }

    const std::optional<TransactionService::PreparedTransfer>& prepared() const noexcept { return prepared_; }
    // The confirmation's rows (the fee is the maximum gas); none while nothing is prepared.
    std::optional<Confirmation> confirmation() const override;
    bool sendPrepared() const override { return prepared_.has_value(); }
    // "Sign & send" needs a prepared transfer and a typed password (the view says whether one is typed).
    bool signAllowed() const override { return flow_->passwordTyped() && prepared_ && !flow_->sending(); }
    EvmNetwork shownNetworkValue() const;
    QString shownNetwork() const;

    // The texts of a prepared transfer's confirmation rows.
    static Confirmation confirmationOf(const TransactionService::PreparedTransfer& transfer);
    static QString amountText(const TransactionService::PreparedTransfer& transfer);
    static QString networkText(const TransactionService::PreparedTransfer& transfer);
    static QString maxGasText(const TransactionService::PreparedTransfer& transfer);
    static QString totalText(const TransactionService::PreparedTransfer& transfer);

    Q_INVOKABLE void fillMax();
    // "Review": the transfer is priced off the interface thread and lands in `prepared`, or
    // its failure in `errorMessage`. One that ends after a network change is dropped.
    Q_INVOKABLE void estimate();
    // The confirmation's "Back": the prepared transfer goes, the form stays as typed.
    Q_INVOKABLE void backFromConfirm();
    // "Sign & send". The password is copied into wiped memory at once; the caller empties its
    // field when passwordUsed() arrives. QML hands over the password field itself, read here:
    // a script string of it would outlive the send.
    Q_INVOKABLE void broadcast(QObject* passwordField);
    void resetAssetIfUnavailable(bool force);

signals:
    void appStateChanged();
    void changed();
    // The broadcast went out (or may have): the password field is to be emptied.
    void passwordUsed();

private:
    EvmNetwork network() const;
    void onNetworkChanged();
    QCoro::Task<> estimateAsync();
    QCoro::Task<> broadcastWith(KeyManager::Password password);
    // Shows how the broadcast ended: sent, failed (back on the confirmation), or unknown.
    void showSendOutcome(const SendOutcome& outcome, EvmNetwork network);

    QPointer<AppState> appState_;
    std::shared_ptr<WalletContext> context_;
    QMetaObject::Connection networkConnection_;
    QMetaObject::Connection balancesConnection_;

    SendFlow* const flow_;
    Asset asset_;
    std::optional<TransactionService::PreparedTransfer> prepared_;
    EvmNetwork estimatingNetwork_ = EvmNetwork::baseSepolia;
    // Counts estimates, so one dropped by a network change publishes nothing when it ends.
    unsigned estimates_ = 0;
    EvmNetwork sentNetwork_ = EvmNetwork::baseSepolia;
};

} // namespace tarnwell
