#pragma once

#include "App/State/AppState.h"
#include "App/State/WalletContext.h"
#include "Models/Asset.h"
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

// The logic of the EVM send sheet: the form with its checks, the preparation of a priced
// transfer, the signing and broadcast with the typed password, the history entry and the
// receipt tracking. One instance per opening of the sheet.
class SendController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarnwell::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    Q_PROPERTY(Stage stage READ stageValue NOTIFY changed)
    Q_PROPERTY(QStringList assetLabels READ assetLabels NOTIFY changed)
    Q_PROPERTY(int assetIndex READ assetIndex WRITE setAssetIndex NOTIFY changed)
    Q_PROPERTY(QString recipientInput READ recipientInput WRITE setRecipientInput NOTIFY changed)
    Q_PROPERTY(QString amountInput READ amountInput WRITE setAmountInput NOTIFY changed)
    Q_PROPERTY(Verdict verdict READ verdict NOTIFY changed)
    Q_PROPERTY(QString verdictText READ verdictText NOTIFY changed)
    Q_PROPERTY(QString assetSymbol READ assetSymbol NOTIFY changed)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    Q_PROPERTY(bool formValid READ formValid NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString confirmRecipient READ confirmRecipient NOTIFY changed)
    Q_PROPERTY(QString confirmAmount READ confirmAmount NOTIFY changed)
    Q_PROPERTY(QString confirmNetwork READ confirmNetwork NOTIFY changed)
    Q_PROPERTY(QString confirmMaxGas READ confirmMaxGas NOTIFY changed)
    Q_PROPERTY(QString confirmTotal READ confirmTotal NOTIFY changed)
    // The hash of the transaction sent, or of the one whose outcome is unknown.
    Q_PROPERTY(QString sentHash READ sentHash NOTIFY changed)
    // Why the outcome is unknown and what to look up, while the stage is Unknown.
    Q_PROPERTY(QString unknownMessage READ unknownMessage NOTIFY changed)
    Q_PROPERTY(QString explorerURL READ explorerURL NOTIFY changed)
    // The network every view of the sheet names (its string form): the selected one on the
    // form, the reviewed one from the confirmation on, the one sent on in the result.
    Q_PROPERTY(QString shownNetwork READ shownNetwork NOTIFY changed)
    Q_PROPERTY(bool escapeCloses READ escapeCloses NOTIFY changed)

public:
    // Unknown: the broadcast may have gone out and no node said; the sheet keeps its hash and
    // offers no way back to sign it, or a new nonce, again.
    enum class Stage { Confirm, Sent, Form, Preparing, Sending, Unknown };
    Q_ENUM(Stage)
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

    Stage stageValue() const noexcept { return stage_; }
    // Escape may close the sheet, except while signing and broadcasting: that stage has no way
    // out, and its outcome (the hash, the link) would be lost.
    bool escapeCloses() const noexcept { return stage_ != Stage::Sending; }
    QStringList assetLabels() const;
    int assetIndex() const;
    void setAssetIndex(int index);
    const Asset& asset() const noexcept { return asset_; }
    QString recipientInput() const { return recipientInput_; }
    void setRecipientInput(const QString& text);
    QString amountInput() const { return amountInput_; }
    void setAmountInput(const QString& text);

    Verdict verdict() const;
    QString verdictText() const;
    QString assetSymbol() const;
    QString balanceText() const;
    BigUInt assetBalance() const;
    bool formValid() const;
    QString errorMessage() const { return errorMessage_; }

    const std::optional<TransactionService::PreparedTransfer>& prepared() const noexcept { return prepared_; }
    QString confirmRecipient() const;
    QString confirmAmount() const;
    QString confirmNetwork() const;
    QString confirmMaxGas() const;
    QString confirmTotal() const;
    QString sentHash() const { return sentHash_; }
    QString unknownMessage() const { return stage_ == Stage::Unknown ? unknownMessage_ : QString(); }
    QString explorerURL() const;
    Network shownNetworkValue() const;
    QString shownNetwork() const;

    // The texts of a prepared transfer's confirmation rows.
    static QString amountText(const TransactionService::PreparedTransfer& transfer);
    static QString networkText(const TransactionService::PreparedTransfer& transfer);
    static QString maxGasText(const TransactionService::PreparedTransfer& transfer);
    static QString totalText(const TransactionService::PreparedTransfer& transfer);

    Q_INVOKABLE void fillMax();
    Q_INVOKABLE void prepare();
    Q_INVOKABLE void back();
    // The password is copied into wiped memory at once; the caller empties its field when
    // passwordAccepted() arrives. QML hands over the password field itself, read here: a
    // script string of it would outlive the send.
    Q_INVOKABLE void send(QObject* passwordField);
    void send(const QString& password);
    void resetAssetIfUnavailable(bool force);

signals:
    void appStateChanged();
    void changed();
    // The broadcast went out: the password field is to be emptied.
    void passwordAccepted();

private:
    Network network() const;
    void onNetworkChanged();
    void showSent(const std::string& hash, Network network);
    void showUnknown(const std::string& hash, Network network, const std::string& message);
    void sendWith(SecureString password);

    QPointer<AppState> appState_;
    std::shared_ptr<WalletContext> context_;
    QMetaObject::Connection networkConnection_;
    QMetaObject::Connection balancesConnection_;

    Stage stage_ = Stage::Form;
    Asset asset_;
    QString recipientInput_;
    QString amountInput_;
    QString errorMessage_;
    std::optional<TransactionService::PreparedTransfer> prepared_;
    Network preparingNetwork_ = Network::baseSepolia;
    // Counts preparations, so one dropped by a network change publishes nothing when it ends.
    unsigned preparation_ = 0;
    QString sentHash_;
    QString unknownMessage_;
    Network sentNetwork_ = Network::baseSepolia;
};

} // namespace tarnwell
