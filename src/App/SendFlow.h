#pragma once

#include "App/Confirmation.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace tarnwell {

// One send as a sheet shows it, the EVM's as every chain's: the recipient and amount as
// typed, the one inline error, the estimate and the signature under way, and how it ended
// (sent, or a send that may still go through, with its link). Its screen's controller owns
// it, decides its rules (`Rules`) and exposes it as `flow`; the shared QML pieces read it.
class SendFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A send flow belongs to its screen's controller.")
    Q_PROPERTY(SendPiece sendPiece READ sendPiece NOTIFY sendPieceChanged)
    Q_PROPERTY(QString recipient READ recipient WRITE setRecipient NOTIFY recipientChanged)
    Q_PROPERTY(QString amountInput READ amountInput WRITE setAmountInput NOTIFY amountInputChanged)
    Q_PROPERTY(bool formValid READ formValid NOTIFY rulesChanged)
    Q_PROPERTY(bool reviewEnabled READ reviewEnabled NOTIFY rulesChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageQml NOTIFY errorMessageChanged)
    Q_PROPERTY(tarnwell::Confirmation confirmation READ confirmationQml NOTIFY rulesChanged)
    Q_PROPERTY(bool passwordTyped READ passwordTyped WRITE setPasswordTyped NOTIFY passwordTypedChanged)
    Q_PROPERTY(bool signAllowed READ signAllowed NOTIFY rulesChanged)
    Q_PROPERTY(bool estimating READ estimating NOTIFY estimatingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // The identifier of the send that went through (hash, signature, reference), "" for none.
    Q_PROPERTY(QString sentResult READ sentResultQml NOTIFY sentResultChanged)
    // A send that may still go through: why and what to look up, and its own identifier.
    Q_PROPERTY(QString unknownOutcome READ unknownOutcome NOTIFY unknownOutcomeChanged)
    Q_PROPERTY(QString unknownIdentifier READ unknownIdentifier NOTIFY unknownOutcomeChanged)
    Q_PROPERTY(QString explorerURL READ explorerURL NOTIFY explorerURLChanged)
    Q_PROPERTY(bool escapeCloses READ escapeCloses NOTIFY rulesChanged)

public:
    // What a send shows: the form (also while estimating), the confirmation of a prepared
    // send (also while signing), the sent view, or a send that may still go through (its
    // answer was lost and a look-up did not find it): its screen keeps its identifier and
    // offers no way back to sign it again.
    enum SendPiece { Form, Confirm, Sent, Unknown };
    Q_ENUM(SendPiece)

    // What the owning controller decides of its send. `rulesChanged()` says one may differ.
    class Rules {
    public:
        virtual bool sendPrepared() const = 0;
        virtual bool formValid() const = 0;
        virtual bool reviewEnabled() const = 0;
        virtual bool signAllowed() const = 0;
        virtual std::optional<Confirmation> confirmation() const = 0;
        virtual bool escapeCloses() const = 0;

    protected:
        ~Rules() = default;
    };

    struct UnknownOutcome {
        QString message;
        QString identifier;
        bool operator==(const UnknownOutcome&) const = default;
    };

    SendFlow(const Rules& rules, QObject* parent);

    // The owner's one signal (`changed`) follows what the flow holds that its rules read (the
    // error text is no rule's), and the flow's rules follow the owner's signal.
    template <class Owner>
    void bindOwner(Owner* owner, void (Owner::*changed)())
    {
        for (auto held : {&SendFlow::recipientChanged, &SendFlow::amountInputChanged, &SendFlow::passwordTypedChanged,
                          &SendFlow::estimatingChanged, &SendFlow::sendingChanged, &SendFlow::sentResultChanged,
                          &SendFlow::unknownOutcomeChanged, &SendFlow::explorerURLChanged})
            connect(this, held, owner, changed);
        connect(owner, changed, this, &SendFlow::rulesChanged);
    }

    SendPiece sendPiece() const;
    QString recipient() const { return recipient_; }
    void setRecipient(const QString& text);
    QString amountInput() const { return amountInput_; }
    void setAmountInput(const QString& text);
    bool formValid() const { return rules_.formValid(); }
    bool reviewEnabled() const { return rules_.reviewEnabled(); }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // What QML shows of it: "" while there is none.
    QString errorMessageQml() const { return errorMessage_.value_or(QString()); }
    void setErrorMessage(std::optional<QString> text);
    std::optional<Confirmation> confirmation() const { return rules_.confirmation(); }
    Confirmation confirmationQml() const { return confirmation().value_or(Confirmation()); }
    // Whether a password is typed (the view says so); "Sign & send" needs one.
    bool passwordTyped() const { return passwordTyped_; }
    void setPasswordTyped(bool typed);
    bool signAllowed() const { return rules_.signAllowed(); }
    bool estimating() const { return estimating_; }
    bool sending() const { return sending_; }
    // Each true where the value changed.
    bool setEstimating(bool on);
    bool setSending(bool on);
    bool escapeCloses() const { return rules_.escapeCloses(); }

    const std::optional<QString>& sentResult() const { return sent_; }
    QString sentResultQml() const { return sent_.value_or(QString()); }
    void setSentResult(std::optional<QString> identifier);
    const std::optional<UnknownOutcome>& unknown() const { return unknown_; }
    QString unknownOutcome() const { return unknown_ ? unknown_->message : QString(); }
    QString unknownIdentifier() const { return unknown_ ? unknown_->identifier : QString(); }
    void setUnknownOutcome(std::optional<UnknownOutcome> outcome);
    // The explorer's page of the sent (or maybe sent) send and whether it went to a test
    // network, as the outcome said; the link shows while there is such a send.
    void setOutcomeLink(std::optional<std::string> link, bool testNetwork);
    bool sentToTestNetwork() const { return sentToTestNetwork_; }
    bool hasOutcome() const { return sent_ || unknown_; }
    QString explorerURL() const;

signals:
    void sendPieceChanged();
    void recipientChanged();
    void amountInputChanged();
    void errorMessageChanged();
    void passwordTypedChanged();
    void estimatingChanged();
    void sendingChanged();
    void sentResultChanged();
    void unknownOutcomeChanged();
    void explorerURLChanged();
    // One of the owner's rules may have changed.
    void rulesChanged();

private:
    const Rules& rules_;
    QString recipient_;
    QString amountInput_;
    std::optional<QString> errorMessage_;
    bool passwordTyped_ = false;
    bool estimating_ = false;
    bool sending_ = false;
    std::optional<QString> sent_;
    std::optional<UnknownOutcome> unknown_;
    std::optional<std::string> link_;
    bool sentToTestNetwork_ = true;
};

} // namespace tarnwell
