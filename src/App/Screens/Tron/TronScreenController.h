#pragma once

#include "App/Screens/Chains/ChainScreenController.h"
#include "Services/TronService.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

namespace tarnwell {

// The Tron screen's own state and actions. USDT is the asset chosen first; the estimate
// and the send each have their own busy flag, so the user may estimate again while a send runs.
class TronScreenController : public ChainScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sendUSDT READ sendUSDT WRITE setSendUSDT NOTIFY sendUSDTChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool estimating READ estimating NOTIFY estimatingChanged)
    Q_PROPERTY(QVariant sentTxid READ sentResultQml NOTIFY sentResultChanged)
    Q_PROPERTY(QVariant prepared READ preparedQml NOTIFY preparedChanged)
    Q_PROPERTY(QString explorerURL READ explorerURL NOTIFY explorerURLChanged)
    Q_PROPERTY(bool formValid READ formValid NOTIFY formChanged)
    Q_PROPERTY(bool recipientInvalid READ recipientInvalid NOTIFY formChanged)
    Q_PROPERTY(bool trxWarning READ trxWarning NOTIFY trxWarningChanged)

public:
    explicit TronScreenController(QObject* parent = nullptr);

    bool sendUSDT() const { return sendUSDT_; }
    void setSendUSDT(bool usdt);
    bool sending() const { return sending_; }
    bool estimating() const { return estimating_; }
    const std::optional<TronService::PreparedTronSend>& prepared() const { return prepared_; }
    // {recipient, amount, network, fee}: the confirmation view's texts; undefined while none.
    QVariant preparedQml() const;
    // A USDT send whose estimated burn is above the TRX balance (0 while none is known).
    bool trxWarning() const;

    std::optional<std::uint64_t> parsedAmount() const;
    // The sent view's link: "" while there is nothing to link to.
    QString explorerURL() const;
    bool formValid() const;
    bool recipientInvalid() const;

    Q_INVOKABLE void estimate();
    Q_INVOKABLE void broadcast(const QString& password);
    QCoro::Task<> estimateAsync();
    QCoro::Task<> broadcastAsync(SecureString password);

signals:
    void sendUSDTChanged();
    void sendingChanged();
    void estimatingChanged();
    void formChanged();
    void explorerURLChanged();
    void trxWarningChanged();

protected:
    void clearPrepared() override;
    bool preparedIsStale() const override;

private:
    void setSending(bool sending);
    void setEstimating(bool estimating);

    bool sendUSDT_ = true;
    bool sending_ = false;
    bool estimating_ = false;
    std::optional<TronService::PreparedTronSend> prepared_;
};

} // namespace tarnwell
