#pragma once

#include "App/Screens/Chains/Confirmation.h"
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

#include <memory>
#include <optional>

namespace tarnwell {

// The logic of the EVM send sheet: the form with its checks, the estimate of a priced
// transfer, the signing and broadcast with the typed password, the history entry and the
// receipt tracking. One instance per opening of the sheet. It speaks the chain screens' words
// (ChainScreenController): the same pieces, steps and outcome.
class SendController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarnwell::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    Q_PROPERTY(SendPiece sendPiece READ sendPiece NOTIFY changed)
    Q_PROPERTY(bool estimating READ estimating NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QStringList assets READ assets NOTIFY changed)
    Q_PROPERTY(int assetIndex READ assetIndex WRITE setAssetIndex NOTIFY changed)
    Q_PROPERTY(QString recipient READ recipient WRITE setRecipient NOTIFY changed)
    Q_PROPERTY(QString amountInput READ amountInput WRITE setAmountInput NOTIFY changed)
    Q_PROPERTY(Verdict verdict READ verdict NOTIFY changed)
    Q_PROPERTY(QString verdictText READ verdictText NOTIFY changed)
    Q_PROPERTY(QString assetSymbol READ assetSymbol NOTIFY changed)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    Q_PROPERTY(bool formValid READ formValid NOTIFY changed)
    Q_PROPERTY(bool reviewEnabled READ reviewEnabled NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(tarnwell::Confirmation confirmation READ confirmationQml NOTIFY changed)
    Q_PROPERTY(bool passwordTyped READ passwordTyped WRITE setPasswordTyped NOTIFY changed)
    Q_PROPERTY(bool signAllowed READ signAllowed NOTIFY changed)
    // The hash of the transaction sent.
    Q_PROPERTY(QString sentResult READ sentResult NOTIFY changed)
    // A broadcast whose outcome is unknown: why and what to look up, and its hash.
    Q_PROPERTY(QString unknownOutcome READ unknownOutcome NOTIFY changed)
    Q_PROPERTY(QString unknownIdentifier READ unknownIdentifier NOTIFY changed)
    Q_PROPERTY(QString explorerURL READ explorerURL NOTIFY changed)
    // The network every view of the sheet names (its string form): the selected one on the
    // form, the reviewed one from the confirmation on, the one sent on in the result.
    Q_PROPERTY(QString shownNetwork READ shownNetwork NOTIFY changed)
    Q_PROPERTY(bool escapeCloses READ escapeCloses NOTIFY changed)

public:
    // What the sheet shows: the form (also while estimating), the confirmation (also while
    // signing and broadcasting), the result, or a broadcast that may have gone out and no node
    // said: the sheet keeps its hash and offers no way back to sign it, or a new nonce, again.
    enum SendPiece { Form, Confirm, Sent, Unknown };
    Q_ENUM(SendPiece)
    // What the recipient field's note says: nothing (an empty field), a valid address, one
    // without a checksum, or no address.
    enum class Verdict { Empty, Valid, NoChecksum, Invalid };
    Q_ENUM(Verdict)

    explicit SendController(QObject* parent = nullptr);

    // The central state this sheet works on. QML hands over the AppState singleton; tests
    // hand a context directly.
    AppState* appState() const { return appState_; }
    void setAppState(AppState* appState);
    void setContext(std::shared_ptr<WalletContext> context);

    SendPiece sendPiece() const;
    bool estimating() const noexcept { return estimating_; }
    bool sending() const noexcept { return sending_; }
    // Escape may close the sheet, except while signing and broadcasting: that step has no way
    // out, and its outcome (the hash, the link) would be lost.
    bool escapeCloses() const noexcept { return !sending_; }
    QStringList assets() const;
    int assetIndex() const;
    void setAssetIndex(int index);
    const Asset& asset() const noexcept { return asset_; }
    QString recipient() const { return recipient_; }
    void setRecipient(const QString& text);
    QString amountInput() const { return amountInput_; }
    void setAmountInput(const QString& text);

    Verdict verdict() const;
    QString verdictText() const;
    QString assetSymbol() const;
    QString balanceText() const;
    BigUInt assetBalance() const;
    bool formValid() const;
    // "Review" may be pressed: the form is valid and no estimate or send is under way.
    bool reviewEnabled() const { return formValid() && !estimating_ && !sending_; }
    QString errorMessage() const { return errorMessage_; }

    const std::optional<TransactionService::PreparedTransfer>& prepared() const noexcept { return prepared_; }
    // The confirmation's rows (the fee is the maximum gas); none while nothing is prepared.
    std::optional<Confirmation> confirmation() const;
    Confirmation confirmationQml() const { return confirmation().value_or(Confirmation()); }
    // "Sign & send" needs a prepared transfer and a typed password (the view says whether one is typed).
    bool passwordTyped() const { return passwordTyped_; }
    void setPasswordTyped(bool typed);
    bool signAllowed() const { return passwordTyped_ && prepared_ && !sending_; }
    QString sentResult() const;
    QString unknownOutcome() const;
    QString unknownIdentifier() const;
    QString explorerURL() const;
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
    void broadcastWith(KeyManager::Password password);
    // Shows how the broadcast ended: sent, failed (back on the confirmation), or unknown.
    void showSendOutcome(const SendOutcome& outcome, EvmNetwork network);

    QPointer<AppState> appState_;
    std::shared_ptr<WalletContext> context_;
    QMetaObject::Connection networkConnection_;
    QMetaObject::Connection balancesConnection_;

    Asset asset_;
    QString recipient_;
    QString amountInput_;
    QString errorMessage_;
    bool estimating_ = false;
    bool sending_ = false;
    bool passwordTyped_ = false;
    std::optional<TransactionService::PreparedTransfer> prepared_;
    EvmNetwork estimatingNetwork_ = EvmNetwork::baseSepolia;
    // Counts estimates, so one dropped by a network change publishes nothing when it ends.
    unsigned estimates_ = 0;
    // How the broadcast ended, once it went out (or may have).
    std::optional<SendOutcome> outcome_;
    EvmNetwork sentNetwork_ = EvmNetwork::baseSepolia;
};

} // namespace tarnwell
