#pragma once

#include "App/Screens/Chains/ChainScreenController.h"
#include "Services/TONService.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

namespace tarnwell {

// The TON screen's own state and actions: the asset choice, the form's checks, the estimate,
// and the signed send. One busy flag serves the estimate and the send.
class TONScreenController : public ChainScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sendUSDT READ sendUSDT WRITE setSendUSDT NOTIFY sendUSDTChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QVariant sentRef READ sentResultQml NOTIFY sentResultChanged)
    Q_PROPERTY(QVariant prepared READ preparedQml NOTIFY preparedChanged)
    Q_PROPERTY(QString explorerURL READ explorerURL NOTIFY explorerURLChanged)
    Q_PROPERTY(bool formValid READ formValid NOTIFY formChanged)
    Q_PROPERTY(bool recipientInvalid READ recipientInvalid NOTIFY formChanged)

public:
    explicit TONScreenController(QObject* parent = nullptr);

    bool sendUSDT() const { return sendUSDT_; }
    void setSendUSDT(bool usdt);
    bool busy() const { return busy_; }
    const std::optional<TONService::PreparedTONSend>& prepared() const { return prepared_; }
    // {recipient, amount, network, fee}: the confirmation view's texts; undefined while none.
    QVariant preparedQml() const;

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
    void busyChanged();
    void formChanged();
    void explorerURLChanged();

protected:
    void clearPrepared() override;
    bool preparedIsStale() const override;

private:
    void setBusy(bool busy);

    bool sendUSDT_ = false;
    bool busy_ = false;
    std::optional<TONService::PreparedTONSend> prepared_;
};

} // namespace tarnwell
