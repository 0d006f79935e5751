#pragma once

#include "Services/SolanaService.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace tarnwell {

class AppState;

// The Solana screen's state and actions: the form with its checks, the estimate, the
// confirmation and the send (the vault opened again off the interface thread for each one).
class SolanaScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool sendUSDC READ sendUSDC WRITE setSendUSDC NOTIFY changed)
    Q_PROPERTY(QString recipient READ recipient WRITE setRecipient NOTIFY changed)
    Q_PROPERTY(QString amountInput READ amountInput WRITE setAmountInput NOTIFY changed)
    Q_PROPERTY(bool recipientInvalid READ recipientInvalid NOTIFY changed)
    Q_PROPERTY(bool recipientIsOwn READ recipientIsOwn NOTIFY changed)
    Q_PROPERTY(bool formValid READ formValid NOTIFY changed)
    Q_PROPERTY(QVariant prepared READ preparedQml NOTIFY changed)
    Q_PROPERTY(bool hasPrepared READ hasPrepared NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QVariant sentSignature READ sentSignatureQml NOTIFY changed)
    Q_PROPERTY(QVariant errorMessage READ errorMessageQml NOTIFY changed)
    Q_PROPERTY(QString explorerURL READ explorerURL NOTIFY changed)

public:
    explicit SolanaScreenController(QObject* parent = nullptr);
    // Tests hand in their own state; QML uses the shared one.
    explicit SolanaScreenController(AppState* state, QObject* parent = nullptr);

    bool sendUSDC() const { return sendUSDC_; }
    void setSendUSDC(bool value);
    QString recipient() const { return recipient_; }
    void setRecipient(const QString& value);
    QString amountInput() const { return amountInput_; }
    void setAmountInput(const QString& value);

    bool recipientInvalid() const;
    // The wallet's own Solana address: refused in the form, before any password is asked for.
    bool recipientIsOwn() const;
    std::optional<std::uint64_t> parsedAmount() const;
    bool formValid() const;
    const std::optional<SolanaService::PreparedSOLSend>& prepared() const { return prepared_; }
    QVariant preparedQml() const;
    bool hasPrepared() const { return prepared_.has_value(); }
    bool sending() const { return sending_; }
    const std::optional<std::string>& sentSignature() const { return sentSignature_; }
    QVariant sentSignatureQml() const;
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    QVariant errorMessageQml() const;
    QString explorerURL() const;

    // "Review": prices the send; the result lands in `prepared` or `errorMessage`.
    Q_INVOKABLE void estimate();
    // "Sign & send" with the typed password; `sent()` tells the view to empty its field.
    Q_INVOKABLE void broadcast(const QString& password);
    // The form's "Back": the failure text goes, the inputs stay.
    Q_INVOKABLE void leaveForm();
    // The confirmation's "Back": the priced send goes, the failure text stays.
    Q_INVOKABLE void leaveConfirmation();
    // The sent view's "Done".
    Q_INVOKABLE void finishSent();

    // Awaitable forms for tests.
    QCoro::Task<> estimateAsync();
    QCoro::Task<> broadcastAsync(SecureString password);

signals:
    void changed();
    void sent();

private:
    void setError(std::optional<std::string> message);
    void dropStalePrepared();

    QPointer<AppState> app_;
    bool sendUSDC_ = true;
    QString recipient_;
    QString amountInput_;
    std::optional<SolanaService::PreparedSOLSend> prepared_;
    bool sending_ = false;
    std::optional<std::string> sentSignature_;
    std::optional<std::string> errorMessage_;
};

} // namespace tarnwell
