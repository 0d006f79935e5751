#pragma once

#include "App/Screens/Chains/PreparedSend.h"
#include "App/SendFlow.h"
#include "App/State/WalletContext.h"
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
// A chain's controller derives from it and supplies what differs: its chain's state (its
// accessor on the central state), its checks of the form, the estimate as a call on its
// service that yields the chain's PreparedSend, and that send's confirmation rows, target and
// signed work (PreparedSend::of). Screens are thrown away when their sheet closes; work they
// started runs on, and writes to a screen that is gone are dropped.
//
// Every property the screen and a chain's controller show of it notifies `changed`, as the
// flow's rules do; only the state's hand-over and what comes with it (the chain's name, its
// networks) has `appStateChanged`. QML knows it by name (a view's `property
// ChainScreenController controller`), so qmllint checks what the shared views read of it; a
// chain's controller names it with its namespace (`public tarnwell::ChainScreenController`),
// the one spelling the type registrar resolves.
class ChainScreenController : public QObject, public SendFlow::Rules {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChainScreenController)
    QML_UNCREATABLE("A chain screen's controller is the chain's own (BitcoinScreenController, ...).")
    // The central state the screen works on; its view hands over the `AppState` singleton, through its `WalletContext`.
    // (Spelt with its namespace, so the QML tools can match it to the registered type.)
    Q_PROPERTY(tarnwell::WalletContext* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY changed)
    // The send: what the shared pieces read.
    Q_PROPERTY(tarnwell::SendFlow* flow READ flow CONSTANT)
    Q_PROPERTY(bool sendToken READ sendToken WRITE setSendToken NOTIFY changed)
    Q_PROPERTY(QList<QString> assets READ assets CONSTANT)
    Q_PROPERTY(int assetIndex READ assetIndex WRITE setAssetIndex NOTIFY changed)
    Q_PROPERTY(bool assetPickerShown READ assetPickerShown NOTIFY changed)
    Q_PROPERTY(QString unit READ unit NOTIFY changed)
    Q_PROPERTY(bool recipientInvalid READ recipientInvalid NOTIFY changed)
    Q_PROPERTY(QString reviewWaitLine READ reviewWaitLine NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool linkShown READ linkShown NOTIFY changed)
    Q_PROPERTY(QString networkName READ networkName NOTIFY changed)
    // What the screen shows of its chain's state: its name, the address to receive at, the
    // last refresh's error ("" for none) and the network picker's names and choice.
    Q_PROPERTY(QString chainName READ chainName NOTIFY appStateChanged)
    Q_PROPERTY(QString receiveAddress READ receiveAddressQml NOTIFY changed)
    Q_PROPERTY(QString chainError READ chainError NOTIFY changed)
    Q_PROPERTY(QList<QString> networkNames READ networkNames NOTIFY appStateChanged)
    Q_PROPERTY(int networkIndex READ networkIndex NOTIFY changed)
    // Whether the form's and the confirmation's buttons show as busy.
    Q_PROPERTY(bool formBusy READ formBusy NOTIFY changed)
    Q_PROPERTY(bool confirmBusy READ confirmBusy NOTIFY changed)
    Q_PROPERTY(bool testNetwork READ testNetwork NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)

public:
    // What the screen shows; the send mode shows the form, the confirmation or the sent view.
    enum Mode { Overview, Receive, Send };
    Q_ENUM(Mode)
    using SendPiece = SendFlow::SendPiece;

    // The chain's published state on the central state (`app.chain<sol::Network>()`): its network (its
    // name, its test flag and what a prepared send was made for are compared once, here), its
    // address, its error, its balances, its refresh and its network switch.
    using StateOf = std::function<ChainState&(WalletContext&)>;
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
    // `state` is the chain's accessor on the central state (`&WalletContext::chain<sol::Network>`).
    template <class State>
    ChainScreenController(State& (WalletContext::*state)(), Shape shape, QObject* parent)
        : ChainScreenController([state](WalletContext& app) -> ChainState& { return (app.*state)(); }, shape, parent)
    {
    }

    WalletContext* appState() const;
    // Follows the state's signals from here on; what the screen shows of it is new.
    void setAppState(WalletContext* state);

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
    bool sendPrepared() const override { return prepared_.has_value(); }
    // "Sign & send" needs a prepared send and a typed password (the view says whether one is typed).
    bool signAllowed() const override { return flow_->passwordTyped() && sendPrepared(); }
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
    // What the screen shows may differ: the flow, the chain's state (its network, address,
    // balances, error), the prices or one of the screen's own choices changed.
    void changed();
    // A send went through: the view empties its password field.
    void passwordUsed();

protected:
    // Connects the chain's own signals of a newly handed state (to the state or its chain's
    // state object) beyond those every chain has; those of the previous one are gone.
    virtual void connectState(WalletContext&) { }
    // The chain's state on the handed central state; none without one.
    ChainState* chainState() const;
    // The same, as the chain's own type (`ChainStateFor<sol::Network>`).
    template <class State>
    const State* chainAs() const
    {
        return static_cast<const State*>(chainState());
    }
    // Its balances as the screen shows them: those of the last refresh, all 0 while none are known.
    template <class State>
    typename State::Balances shownBalancesOf() const
    {
        const State* state = chainAs<State>();
        return state && state->balances() ? *state->balances() : typename State::Balances{};
    }
    // The prepared send as the chain's own value; none while there is none.
    template <class Prepared>
    const Prepared* preparedAs() const
    {
        return prepared_ ? prepared_->value<Prepared>() : nullptr;
    }

    virtual bool validRecipient(const std::string& recipient) const = 0;
    virtual bool validAmount() const = 0;
    // "Review", on the interface thread: work for a worker thread that prices the form's send
    // into the chain's PreparedSend, holding copies only; empty while the form holds no amount to price.
    virtual std::function<PreparedSend()> estimateSend(WalletContext& app) const = 0;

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
    QCoro::Task<> signAndRefresh(KeyManager::Password password, PreparedSend::SignedWork work,
                                 std::function<void(const std::string&)> onSigned, std::function<void()> returnToStart);

private:
    void keepPrepared(PreparedSend send);
    void clearPrepared();
    // Follows the chain's sends on the state: whether one runs, and an outcome to show.
    void onChainSends();
    void showSendOutcome(const SendOutcome& outcome);
    void onNetworkChanged();
    void dropStalePrepared();
    template <class T>
    void assign(T& field, const T& value);
    template <class T>
    T fromState(T (ChainState::*read)() const, T none) const;
    void setEstimating(bool on);
    void setSending(bool on);
    void updateSending();
    void setSigning(bool on);

    QPointer<WalletContext> appState_;
    const StateOf state_;
    // Counts network switches, so an estimate started before one is recognised when it ends.
    int networkSwitches_ = 0;
    SendFlow* const flow_;
    std::optional<PreparedSend> prepared_;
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
