/*
 * Holds one send's typed fields, progress flags and outcome, and emits each property's signal only
 * when its value really changes. The rules it exposes come from its owner's `Rules`. The piece it
 * shows and its explorer link are derived from the outcome, so the constructor wires the outcome's
 * signals to theirs.
 */
#include "App/SendFlow.h"

namespace tarnwell {

namespace {

// A field's new value; true where it changed.
template <class T>
bool update(T& field, T value)
{
    // Compares by value: optionals match when both are empty or both hold equal values, and
    // UnknownOutcome compares member by member.
    if (field == value) return false;
    field = std::move(value);
    return true;
}

} // namespace

SendFlow::SendFlow(const Rules& rules, QObject* parent) : QObject(parent), rules_(rules)
{
    // sendPiece and explorerURL are derived from sent_ and unknown_, so each change of those
    // re-announces both.
    connect(this, &SendFlow::sentResultChanged, this, &SendFlow::explorerURLChanged);
    connect(this, &SendFlow::sentResultChanged, this, &SendFlow::sendPieceChanged);
    connect(this, &SendFlow::unknownOutcomeChanged, this, &SendFlow::sendPieceChanged);
    connect(this, &SendFlow::unknownOutcomeChanged, this, &SendFlow::explorerURLChanged);
}

SendFlow::SendPiece SendFlow::sendPiece() const
{
    // A sent identifier wins over an unknown outcome, and an empty one counts as no send. For
    // example, sent "" with an unknown outcome set gives Unknown.
    if (sent_ && !sent_->isEmpty()) return Sent;
    if (unknown_) return Unknown;
    return rules_.sendPrepared() ? Confirm : Form;
}

void SendFlow::setRecipient(const QString& text)
{
    if (update(recipient_, text)) emit recipientChanged();
}

void SendFlow::setAmountInput(const QString& text)
{
    if (update(amountInput_, text)) emit amountInputChanged();
}

void SendFlow::setErrorMessage(std::optional<QString> text)
{
    if (update(errorMessage_, std::move(text))) emit errorMessageChanged();
}

void SendFlow::setPasswordTyped(bool typed)
{
    if (update(passwordTyped_, typed)) emit passwordTypedChanged();
}

bool SendFlow::setEstimating(bool on)
{
    if (!update(estimating_, on)) return false;
    emit estimatingChanged();
    return true;
}

bool SendFlow::setSending(bool on)
{
    if (!update(sending_, on)) return false;
    emit sendingChanged();
    return true;
}

void SendFlow::setSentResult(std::optional<QString> identifier)
{
    if (update(sent_, std::move(identifier))) emit sentResultChanged();
}

void SendFlow::setUnknownOutcome(std::optional<UnknownOutcome> outcome)
{
    if (update(unknown_, std::move(outcome))) emit unknownOutcomeChanged();
}

void SendFlow::setOutcomeLink(std::optional<std::string> link, bool testNetwork)
{
    // Emits nothing itself: explorerURLChanged comes from setSentResult or setUnknownOutcome, so
    // the link is set before them for the view to pick it up.
    link_ = std::move(link);
    sentToTestNetwork_ = testNetwork;
}

// Empty while there is no outcome or no link.
QString SendFlow::explorerURL() const { return hasOutcome() && link_ ? QString::fromStdString(*link_) : QString(); }

} // namespace tarnwell
