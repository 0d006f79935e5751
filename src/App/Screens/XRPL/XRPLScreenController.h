#pragma once

#include "App/Screens/Chains/ChainScreenController.h"
#include "Services/XRPLService.h"

#include <QCoro/QCoroTask>

namespace tarnwell {

// The XRP Ledger screen: XRP or RLUSD, the form's checks, the estimate, the signed send and
// the RLUSD trust line as calls on the XRPL service. One busy state and one error text
// serve all three actions.
class XRPLScreenController : public ChainScreen<XRPLService::PreparedXRPLSend> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sendRLUSD READ sendToken WRITE setSendToken NOTIFY sendTokenChanged)
    Q_PROPERTY(bool showTrustline READ showTrustline WRITE setShowTrustline NOTIFY showTrustlineChanged)
    Q_PROPERTY(QVariant sentHash READ sentResultQml NOTIFY sentResultChanged)
    Q_PROPERTY(QString amountProblem READ amountProblem NOTIFY formChanged)

public:
    explicit XRPLScreenController(QObject* parent = nullptr);

    bool showTrustline() const { return showTrustline_; }
    void setShowTrustline(bool shown);
    // Why an RLUSD amount that reads as a number above 0 still cannot go to the ledger
    // (too many significant digits, too large); empty otherwise.
    QString amountProblem() const;

    // The RLUSD trust line, signed with the typed password; `trustlinePasswordUsed()` once it went through.
    Q_INVOKABLE void createTrustline(const QString& password);
    QCoro::Task<> createTrustlineAsync(SecureString password);

signals:
    void showTrustlineChanged();
    // The trust line went through: the panel's password field is emptied.
    void trustlinePasswordUsed();

protected:
    bool validRecipient(const std::string& recipient) const override;
    bool validAmount() const override;
    std::string networkDisplayName(const AppState& app) const override;
    bool onTestNetwork(const AppState& app) const override;
    std::function<XRPLService::PreparedXRPLSend()> estimateSend(AppState& app) const override;
    SignedWork send(AppState& app, const XRPLService::PreparedXRPLSend& prepared) const override;
    bool madeForCurrentNetwork(const AppState& app, const XRPLService::PreparedXRPLSend& prepared) const override;
    // {recipient, amount, network, fee, activatesRecipient, isRLUSD}
    QVariantMap confirmationRows(const XRPLService::PreparedXRPLSend& send) const override;
    SendTarget target(const AppState& app, const XRPLService::PreparedXRPLSend& send) const override;

private:
    bool showTrustline_ = false;
};

} // namespace tarnwell
