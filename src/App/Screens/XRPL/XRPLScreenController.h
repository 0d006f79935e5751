#pragma once

#include "App/Screens/Chains/AssetRow.h"
#include "App/Screens/Chains/ChainScreenController.h"
#include "App/Screens/Chains/PreparedSend.h"
#include "App/State/WalletContext.h"
#include "Services/XRPLService.h"

#include <QList>

#include <QCoro/QCoroTask>

namespace tarnwell {

// The XRP Ledger screen: XRP or RLUSD, the form's checks, the estimate, the signed send and
// the RLUSD trust line as calls on the XRPL service. One busy state and one error text
// serve all three actions.
class XRPLScreenController : public tarnwell::ChainScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showTrustline READ showTrustline WRITE setShowTrustline NOTIFY changed)
    Q_PROPERTY(QString amountProblem READ amountProblem NOTIFY changed)
    Q_PROPERTY(bool activatesRecipient READ activatesRecipient NOTIFY changed)
    Q_PROPERTY(QList<tarnwell::AssetRow> assetRows READ assetRows NOTIFY changed)
    Q_PROPERTY(bool hasTrustline READ hasTrustline NOTIFY changed)
    Q_PROPERTY(bool notFunded READ notFunded NOTIFY changed)
    Q_PROPERTY(bool trustlinePanelShown READ trustlinePanelShown NOTIFY changed)
    Q_PROPERTY(QString balanceLine READ balanceLine NOTIFY changed)
    Q_PROPERTY(bool trustlinePasswordTyped READ trustlinePasswordTyped WRITE setTrustlinePasswordTyped NOTIFY changed)
    Q_PROPERTY(bool enableAllowed READ enableAllowed NOTIFY changed)
    // What the screen says of the ledger's reserves and fees, from the service's figures.
    Q_PROPERTY(QString receiveCaption READ receiveCaption CONSTANT)
    Q_PROPERTY(QString overviewCaption READ overviewCaption CONSTANT)
    Q_PROPERTY(QString notFundedLine READ notFundedLine CONSTANT)
    Q_PROPERTY(QString trustlineTitle READ trustlineTitle CONSTANT)
    Q_PROPERTY(QString trustlineCaption READ trustlineCaption CONSTANT)
    Q_PROPERTY(QString activationLine READ activationLine CONSTANT)

public:
    explicit XRPLScreenController(QObject* parent = nullptr);

    // The prepared send, as the service made it; none while there is none.
    const XRPLService::PreparedXRPLSend* prepared() const { return preparedAs<XRPLService::PreparedXRPLSend>(); }
    // What the prepared send is made of (PreparedSend::of): its confirmation's rows, the
    // network it goes to and the work that signs and sends it.
    static Confirmation confirmationRows(const XRPLService::PreparedXRPLSend& send);
    static SendTarget target(const WalletContext& app, const XRPLService::PreparedXRPLSend& send);
    static PreparedSend::SignedWork send(WalletContext& app, const XRPLService::PreparedXRPLSend& prepared);

    bool showTrustline() const { return showTrustline_; }
    void setShowTrustline(bool shown);
    // Why an RLUSD amount that reads as a number above 0 still cannot go to the ledger
    // (too many significant digits, too large); empty otherwise.
    QString amountProblem() const;
    // The prepared send goes to an account the ledger does not know yet: the confirmation says
    // part of it becomes the account's reserve.
    bool activatesRecipient() const { return prepared() && prepared()->activatesRecipient; }

    // The balance card's rows as the overview shows them (0 while none are known): XRP's, with
    // "Spendable: 18.8 XRP (1.2 locked as reserve)" under it for an account the ledger knows,
    // then RLUSD's, "no trustline" without one.
    QList<AssetRow> assetRows() const;
    bool hasTrustline() const;
    // The ledger does not know the account yet.
    bool notFunded() const;
    // A funded account without the RLUSD trust line; the panel goes once a refresh reports it.
    bool trustlinePanelShown() const;
    // The form's line: "Balance: 5 RLUSD", or "Spendable: 18.8 XRP".
    QString balanceLine() const;
    // "Enable" needs a typed password and no other action running.
    bool trustlinePasswordTyped() const { return trustlinePasswordTyped_; }
    void setTrustlinePasswordTyped(bool typed);
    bool enableAllowed() const { return trustlinePasswordTyped_ && !busy(); }

    // "First deposit must be ≥ 1 XRP (activates the account). RLUSD requires the trustline."
    static QString receiveCaption();
    // The keys, and what a transaction costs.
    static QString overviewCaption();
    // An account the ledger does not know yet.
    static QString notFundedLine();
    // The trust line's panel: its title, what the trust line is and what it locks.
    static QString trustlineTitle();
    static QString trustlineCaption();
    // A send that creates the recipient's account (`activatesRecipient`).
    static QString activationLine();

    // The RLUSD trust line, signed with the typed password; `trustlinePasswordUsed()` once it went through.
    Q_INVOKABLE void createTrustline(QObject* passwordField);
    QCoro::Task<> createTrustlineAsync(KeyManager::Password password);

signals:
    // The trust line went through: the panel's password field is emptied.
    void trustlinePasswordUsed();

protected:
    bool validRecipient(const std::string& recipient) const override;
    bool validAmount() const override;
    std::function<PreparedSend()> estimateSend(WalletContext& app) const override;

private:
    const ChainStateFor<xrpl::Network>* chain() const { return chainAs<ChainStateFor<xrpl::Network>>(); }
    using Balances = ChainStateFor<xrpl::Network>::Balances;
    Balances shownBalances() const { return shownBalancesOf<ChainStateFor<xrpl::Network>>(); }
    bool showTrustline_ = false;
    bool trustlinePasswordTyped_ = false;
};

} // namespace tarnwell
