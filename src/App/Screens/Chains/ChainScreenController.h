#pragma once

#include "App/Screens/Chains/PreparedSend.h"
#include "App/SendFlow.h"
#include "App/State/AppState.h"
#include "Platform/SecureBytes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwell {

// The flow every chain screen shares while its sheet is open: the mode, the typed recipient
// and amount (and, where the chain has one, the choice of its token), the one inline error
// text, "Review" (the estimate), the confirmation, "Sign & send" with the vault password,
// the sent view with the send's identifier, and the "Back" and "Done" of each step.
//
// A chain screen derives from it through ChainScreenOf<State, Prepared>, which types its
// chain's state and its prepared send, and supplies what differs: its checks of the form, the
// estimate and the send as calls on its service, the confirmation's rows. Screens are thrown away when their sheet
// closes; work they started runs on, and writes to a screen that is gone are dropped.
//
// QML knows it by name (a view's `property ChainScreenController controller`), so qmllint
// checks what the shared views read of it; a chain screen names it to moc with its namespace
// (`public tarnwell::ChainScreenController`), the one spelling the type registrar resolves.
class ChainScreenController : public QObject, public SendFlow::Rules {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChainScreenController)
    QML_UNCREATABLE("A chain screen's controller is the chain's own (BitcoinScreenController, ...).")
    // The central state the screen works on; its view hands over the `AppState` singleton.
    // (Spelt with its namespace, so the QML tools can match it to the registered type.)
    Q_PROPERTY(tarnwell::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    // The send: what the shared pieces read.
    Q_PROPERTY(tarnwell::SendFlow* flow READ flow CONSTANT)
    Q_PROPERTY(bool sendToken READ sendToken WRITE setSendToken NOTIFY sendTokenChanged)
    Q_PROPERTY(QList<QString> assets READ assets CONSTANT)
    Q_PROPERTY(int assetIndex READ assetIndex WRITE setAssetIndex NOTIFY sendTokenChanged)
    Q_PROPERTY(bool assetPickerShown READ assetPickerShown NOTIFY formChanged)
    Q_PROPERTY(QString unit READ unit NOTIFY sendTokenChanged)
    Q_PROPERTY(bool recipientInvalid READ recipientInvalid NOTIFY formChanged)
    Q_PROPERTY(bool hasPrepared READ hasPrepared NOTIFY preparedChanged)
    Q_PROPERTY(QString reviewWaitLine READ reviewWaitLine NOTIFY sendingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool linkShown READ linkShown NOTIFY explorerURLChanged)
    Q_PROPERTY(QString networkName READ networkName NOTIFY networkNameChanged)
    // What the screen shows of its chain's state: its name, the address to receive at, the
    // last refresh's error ("" for none) and the network picker's names and choice.
    Q_PROPERTY(QString chainName READ chainName NOTIFY appStateChanged)
    Q_PROPERTY(QString receiveAddress READ receiveAddressQml NOTIFY receiveAddressChanged)
    Q_PROPERTY(QString chainError READ chainError NOTIFY chainErrorChanged)
    Q_PROPERTY(QList<QString> networkNames READ networkNames NOTIFY appStateChanged)
    Q_PROPERTY(int networkIndex READ networkIndex NOTIFY networkNameChanged)
    // Whether the form's and the confirmation's buttons show as busy.
    Q_PROPERTY(bool formBusy READ formBusy NOTIFY busyShownChanged)
    Q_PROPERTY(bool confirmBusy READ confirmBusy NOTIFY busyShownChanged)
    Q_PROPERTY(bool testNetwork READ testNetwork NOTIFY testNetworkChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY testNetworkChanged)

public:
    // What the screen shows; the send mode shows the form, the confirmation or the sent view.
    enum Mode { Overview, Receive, Send };
    Q_ENUM(Mode)
    using SendPiece = SendFlow::SendPiece;

    // The chain's published state on the central state (`app.solana()`): its network (its
    // name, its test flag and what a prepared send was made for are compared once, here), its
    // address, its error, its balances, its refresh and its network switch.
    using StateOf = std::function<ChainState&(AppState&)>;
    // Where an estimate under way shows as busy, besides a send: nowhere, on the form's
    // button, or on the form's and the confirmation's.
    enum class EstimateBusy { none, form, formAndConfirm };
    // What the chain's form offers and shows.
    struct Shape {
        bool tokenFirst = false; // whether the form opens with the chain's token chosen
        // The assets the form offers: the chain's token (none where there is no choice) and
        // its coin; the token comes first in the choice where the form opens with it.
        const char* token = nullptr;
        const char* coin = "";
        EstimateBusy estimateBusy = EstimateBusy::none;
        // What the header's badge says of the chain's test network.
        const char* testBadge = "TESTNET";
    };

    ChainScreenController(StateOf state, Shape shape, QObject* parent);

    AppState* appState() const;
    // Follows the state's signals from here on; what the screen shows of it is new.
    void setAppState(AppState* state);

    // The send the screen runs (the form, the confirmation, the outcome).
    SendFlow* flow() const { return flow_; }

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    bool sendToken() const { return sendToken_; }
    void setSendToken(bool token);
    // The asset choice's names, in the order the picker shows them; empty without a choice.
    QStringList assets() const;
    // The chosen asset's place in `assets`; picking one chooses the token or the coin.
    int assetIndex() const;
    void setAssetIndex(int index);
    virtual bool assetPickerShown() const { return token_ != nullptr; }
    // The amount's unit: the chosen asset's name.
    QString unit() const;
    // The recipient as the estimate takes it: white space and line breaks around it removed.
    std::string trimmedRecipient() const;

    bool formValid() const override;
    // "Review" may be pressed: the form is valid and no send is under way (its outcome
    // decides whether the same send is wanted again), also none started on an earlier sheet.
    bool reviewEnabled() const override { return formValid() && !flow_->sending(); }
    // Why "Review" waits: "" while no send is under way.
    QString reviewWaitLine() const;
    // A recipient is typed and, as typed, is no address of the chain's current network.
    bool recipientInvalid() const;

    // The confirmation view's rows; none while there is no prepared send.
    std::optional<Confirmation> confirmation() const override;
    bool hasPrepared() const;
    bool sendPrepared() const override { return hasPrepared(); }
    // "Sign & send" needs a prepared send and a typed password (the view says whether one is typed).
    bool signAllowed() const override { return flow_->passwordTyped() && hasPrepared(); }
    // Estimating or sending (the flow's sending is a signature of this screen, or a send of the
    // chain's screen on an earlier sheet): screens with one busy state use this.
    bool busy() const { return flow_->estimating() || flow_->sending(); }
    // Whether the sent view shows its link.
    virtual bool linkShown() const { return true; }
    // The display name of the chain's current network ("Solana Devnet").
    QString networkName() const;
    // The chain's own name ("XRP Ledger"), "" without a state.
    QString chainName() const;
    // The address the receive view shows: the chain's account's, "" while unknown.
    virtual QString receiveAddressQml() const;
    // The chain's last refresh's error, "" for none.
    QString chainError() const;
    // The network picker: the chain's networks by name, main network first, the current one's
    // place there, and a pick, which switches the chain to it.
    QStringList networkNames() const;
    int networkIndex() const;
    Q_INVOKABLE void pickNetwork(int index);
    // The overview's refresh of the chain's balances.
    Q_INVOKABLE void refresh();
    // What the form's button and the confirmation's show as busy: a send under way (also one of
    // an earlier sheet); where the chain says so, also an estimate.
    bool formBusy() const { return flow_->sending() || (flow_->estimating() && estimateBusy_ != EstimateBusy::none); }
    bool confirmBusy() const
    {
        return flow_->sending() || (flow_->estimating() && estimateBusy_ == EstimateBusy::formAndConfirm);
    }
    // Whether a QR code can be made of the text (not too long for one).
    Q_INVOKABLE static bool qrCodeAvailable(const QString& text);
    // Whether the header's badge shows a test network: while the sent view is up, the network
    // that send went to; otherwise the chain's current one.
    bool testNetwork() const;
    // The header's badge: the chain's test badge ("SIGNET · test") or "MAINNET", as testNetwork says.
    QString badgeText() const;
    // Whether Escape may close the sheet: not while a signature it started (a send, the trust
    // line) or a network switch it started is under way, since nothing else would show its outcome.
    bool escapeCloses() const override { return !signing_; }

    // "Review": the send is priced off the interface thread and lands in `prepared`, or its
    // failure in `errorMessage`. One that ends after a network switch is dropped; none starts
    // while a send is under way.
    Q_INVOKABLE void estimate();
    // "Sign & send" with the typed password; `passwordUsed()` once it went through. QML hands
    // over the password field itself, read here, so no script string of it outlives the send.
    Q_INVOKABLE void broadcast(QObject* passwordField);
    // The form's "Back": to the overview, the error text gone; what was typed stays.
    Q_INVOKABLE void backFromForm();
    // The confirmation view's "Back": the prepared send goes, the error text stays (the
    // password field is emptied by the view).
    Q_INVOKABLE void backFromConfirm();
    // The sent view's "Done" (also that of a send that may still go through): result,
    // prepared send, recipient and amount cleared, then the overview.
    Q_INVOKABLE void sentDone();

    // Awaitable forms for tests.
    QCoro::Task<> pickNetworkAsync(int index);
    QCoro::Task<> estimateAsync();
    QCoro::Task<> broadcastAsync(KeyManager::Password password);
    virtual QCoro::Task<> backFromConfirmAsync();

signals:
    void appStateChanged();
    void modeChanged();
    void sendTokenChanged();
    void formChanged();
    void reviewEnabledChanged();
    void preparedChanged();
    void sendingChanged();
    void busyChanged();
    void explorerURLChanged();
    void networkNameChanged();
    void receiveAddressChanged();
    void chainErrorChanged();
    void busyShownChanged();
    void testNetworkChanged();
    void escapeClosesChanged();
    void signAllowedChanged();
    // The prices, their currency or whether they are shown changed: the fiat lines follow.
    void pricesChanged();
    // The chain's balances, its network, the prices or the chosen asset changed: the texts of
    // the balances follow.
    void balancesChanged();
    // A send went through: the view empties its password field.
    void passwordUsed();

protected:
    // Connects the chain's own signals of a newly handed state (to the state or its chain's
    // state object); those of the previous one are gone.
    virtual void connectState(AppState&) { }
    // The chain's state on the handed central state; none without one.
    ChainState* chainState() const;

    virtual bool validRecipient(const std::string& recipient) const = 0;
    virtual bool validAmount() const = 0;

    // "≈ " and the value of `units` (of `decimals`) of `symbol` in the chosen currency, or ""
    // where no value line shows (prices off or unknown, nothing held).
    QString fiatLine(std::uint64_t units, int decimals, const char* symbol) const;

    // Changes with every change of mode or asset; an estimate's failure is shown only while
    // it still reads what it was when the estimate started.
    int modeOrAssetChanges() const { return modeOrAssetChanges_; }

    // Shows the failure of an action the person started (a send, the trust line, the Bitcoin
    // switch), whatever the screen shows by now: `returnToStart` first brings back the place it
    // was started from (the mode, a folded panel), so the failure is shown where the action was made.
    void showActionFailure(const QString& text, const std::function<void()>& returnToStart);

    // Opens the vault with the password and runs `work` with the phrase, off the interface
    // thread (the phrase lives only inside that call), then refreshes the chain's balances.
    // `sending` is raised throughout; a failure's message (as the vault words it: "Incorrect
    // password.") becomes the error text, shown by showActionFailure. (A send's broadcast has
    // its own flow: its outcome goes through the state, which outlives the screen.) `onSigned` runs before
    // the refresh, only while the screen is still there.
    QCoro::Task<> signAndRefresh(KeyManager::Password password, AnyPreparedSend::SignedWork work,
                                 std::function<void(const std::string&)> onSigned, std::function<void()> returnToStart);

    // The chain screen's typed prepared send: the screen itself, as its PreparedSend<Prepared>
    // (ChainScreenOf).
    virtual const AnyPreparedSend& preparedSend() const = 0;
    AnyPreparedSend& preparedSend() { return const_cast<AnyPreparedSend&>(std::as_const(*this).preparedSend()); }

private:
    void clearPrepared();
    // Follows the chain's sends on the state: whether one runs, and an outcome to show.
    void onChainSends();
    void showSendOutcome(const SendOutcome& outcome);
    void onNetworkChanged();
    void dropStalePrepared();
    template <class T>
    void assign(T& field, const T& value, void (ChainScreenController::*changed)());
    template <class T>
    T fromState(T (ChainState::*read)() const, T none) const;
    void setEstimating(bool on);
    void setSending(bool on);
    void updateSending();
    void setSigning(bool on);
    // Sets the flow's estimating or sending, with busyChanged() where busy() changes.
    void setWorking(bool working, bool (SendFlow::*set)(bool));

    QPointer<AppState> appState_;
    const StateOf state_;
    // Counts network switches, so an estimate started before one is recognised when it ends.
    int networkSwitches_ = 0;
    SendFlow* const flow_;
    Mode mode_ = Overview;
    bool sendToken_;
    const bool tokenFirst_;
    const char* const token_;
    const char* const coin_;
    const EstimateBusy estimateBusy_;
    const char* const testBadge_;
    // This screen's own signature under way; the flow's sending adds a send of the chain on an earlier sheet.
    bool ownSending_ = false;
    // From "Sign & send" (or the trust line's "Enable") until the signed work has returned.
    bool signing_ = false;
    // Counts mode and asset changes: a failure that ends after one spoke of what is no longer shown.
    int modeOrAssetChanges_ = 0;
};

} // namespace tarnwell
