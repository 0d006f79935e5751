#pragma once

#include "App/Screens/Chains/ChainScreenController.h"
#include "Services/XRPLService.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

namespace tarnwell {

// The XRP Ledger screen's own state and actions: the asset choice, the form's checks, the
// estimate, the signed send and the RLUSD trust line. One busy flag and one error text serve
// all three actions.
class XRPLScreenController : public ChainScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sendRLUSD READ sendRLUSD WRITE setSendRLUSD NOTIFY sendRLUSDChanged)
    Q_PROPERTY(bool showTrustline READ showTrustline WRITE setShowTrustline NOTIFY showTrustlineChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QVariant sentHash READ sentResultQml NOTIFY sentResultChanged)
    Q_PROPERTY(QVariant prepared READ preparedQml NOTIFY preparedChanged)
    Q_PROPERTY(QString explorerURL READ explorerURL NOTIFY explorerURLChanged)
    Q_PROPERTY(bool formValid READ formValid NOTIFY formChanged)
    Q_PROPERTY(bool recipientInvalid READ recipientInvalid NOTIFY formChanged)
    Q_PROPERTY(QString amountProblem READ amountProblem NOTIFY formChanged)

public:
    explicit XRPLScreenController(QObject* parent = nullptr);

    bool sendRLUSD() const { return sendRLUSD_; }
    void setSendRLUSD(bool rlusd);
    bool showTrustline() const { return showTrustline_; }
    void setShowTrustline(bool shown);
    bool busy() const { return busy_; }
    const std::optional<XRPLService::PreparedXRPLSend>& prepared() const { return prepared_; }
    // {recipient, amount, network, fee, activatesRecipient}; undefined while none.
    QVariant preparedQml() const;

    // The sent view's link: "" while there is nothing to link to.
    QString explorerURL() const;
    bool formValid() const;
    bool recipientInvalid() const;
    // Why an RLUSD amount that reads as a number above 0 still cannot go to the ledger
    // (too many significant digits, too large); empty otherwise.
    QString amountProblem() const;

    Q_INVOKABLE void estimate();
    Q_INVOKABLE void broadcast(const QString& password);
    Q_INVOKABLE void createTrustline(const QString& password);
    QCoro::Task<> estimateAsync();
    QCoro::Task<> broadcastAsync(SecureString password);
    QCoro::Task<> createTrustlineAsync(SecureString password);

signals:
    void sendRLUSDChanged();
    void showTrustlineChanged();
    void busyChanged();
    void formChanged();
    void explorerURLChanged();
    // The trust line went through: the panel's password field is emptied.
    void trustlinePasswordUsed();

protected:
    void clearPrepared() override;
    bool preparedIsStale() const override;

private:
    void setBusy(bool busy);

    bool sendRLUSD_ = false;
    bool showTrustline_ = false;
    bool busy_ = false;
    std::optional<XRPLService::PreparedXRPLSend> prepared_;
};

} // namespace tarnwell
