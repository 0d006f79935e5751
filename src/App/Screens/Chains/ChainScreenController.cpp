#include "App/Screens/Chains/ChainScreenController.h"

#include "App/Format.h"
#include "App/OffThread.h"
#include "App/SecretText.h"
#include "App/SignOffThread.h"
#include "App/State/WalletContext.h"
#include "Services/KeyManager.h"
#include "Utils/QRCode.h"

#include <memory>

// Inside the coroutines below every awaited task or future is a named local first and lambdas
// capture plain copies: g++ 12 destroys temporaries of a co_await expression twice and
// mishandles init-captures inside coroutines.

namespace tarnwell {

namespace {

// Opens the vault with the password and runs `work` with the phrase, on a worker thread: the
// phrase lives only inside that call, the password only until the vault is open.
auto signPhraseOffThread(std::shared_ptr<const KeyManager> keys, KeyManager::Password password,
                         PreparedSend::SignedWork work, SendTarget target)
{
    return signOffThread(
        std::move(keys), std::move(password),
        [work](const KeyManager::UnlockedWallet& wallet) { return work(wallet.mnemonic.view()); }, std::move(target));
}

} // namespace

ChainScreenController::ChainScreenController(StateOf state, Shape shape, QObject* parent)
    : QObject(parent),
      state_(std::move(state)),
      flow_(new SendFlow(*this, this)),
      sendToken_(shape.tokenFirst),
      tokenFirst_(shape.tokenFirst),
      token_(shape.token),
      coin_(shape.coin),
      estimateBusy_(shape.estimateBusy),
      testBadge_(shape.testBadge)
{
    flow_->bindOwner(this, &ChainScreenController::changed);
}

WalletContext* ChainScreenController::appState() const { return appState_.data(); }

ChainState* ChainScreenController::chainState() const { return appState_ ? &state_(*appState_) : nullptr; }

void ChainScreenController::setAppState(WalletContext* state)
{
    if (state == appState_) return;
    if (appState_) {
        appState_->disconnect(this);
        chainState()->disconnect(this);
    }
    appState_ = state;
    if (state) {
        const ChainState* chain = chainState();
        connect(chain, &ChainState::networkChanged, this, &ChainScreenController::onNetworkChanged);
        for (auto shown : {&ChainState::addressChanged, &ChainState::errorChanged, &ChainState::balancesChanged})
            connect(chain, shown, this, &ChainScreenController::changed);
        for (auto prices : std::initializer_list<void (WalletContext::*)()>{&WalletContext::fiatPricesChanged,
                                                                            &WalletContext::pricesEnabledChanged,
                                                                            &WalletContext::fiatCurrencyChanged})
            connect(state, prices, this, &ChainScreenController::changed);
        connect(state, &WalletContext::chainSendsChanged, this, &ChainScreenController::onChainSends);
        connectState(*state);
    }
    emit appStateChanged();
    emit changed();
    // A send of an earlier sheet may still run, or have ended with nobody to show it to.
    onChainSends();
}

void ChainScreenController::onNetworkChanged()
{
    ++networkSwitches_;
    emit changed();
    dropStalePrepared();
}

// A send reviewed on one network is never confirmed under another: it is dropped as soon as
// the chain's network changes, and an estimate that ends after a switch is dropped.
void ChainScreenController::dropStalePrepared()
{
    const ChainState* chain = chainState();
    if (chain && prepared_ && prepared_->network() != chain->networkFacts().rawValue) backFromConfirm();
}

std::optional<Confirmation> ChainScreenController::confirmation() const
{
    if (!prepared_) return std::nullopt;
    return prepared_->confirmation();
}

// The flow shows the confirmation while there is a prepared send, the form otherwise.
void ChainScreenController::keepPrepared(PreparedSend send)
{
    prepared_ = std::move(send);
    emit flow_->sendPieceChanged();
    emit changed();
}

void ChainScreenController::clearPrepared()
{
    if (!prepared_) return;
    prepared_.reset();
    emit flow_->sendPieceChanged();
    emit changed();
}

// A property's new value, and `changed` where it changed.
template <class T>
void ChainScreenController::assign(T& field, const T& value)
{
    if (field == value) return;
    field = value;
    emit changed();
}

// The one error text speaks of what the mode or the asset showed when it arose: it goes
// with them.
void ChainScreenController::setMode(Mode mode)
{
    if (mode == mode_) return;
    ++modeOrAssetChanges_;
    flow_->setErrorMessage(std::nullopt);
    assign(mode_, mode);
}

void ChainScreenController::setSendToken(bool token)
{
    if (token == sendToken_) return;
    ++modeOrAssetChanges_;
    flow_->setErrorMessage(std::nullopt);
    assign(sendToken_, token);
}

QStringList ChainScreenController::assets() const
{
    if (!token_) return {};
    const QString token = QString::fromUtf8(token_);
    const QString coin = QString::fromUtf8(coin_);
    return tokenFirst_ ? QStringList{token, coin} : QStringList{coin, token};
}

int ChainScreenController::assetIndex() const
{
    if (!token_) return -1;
    return sendToken_ == tokenFirst_ ? 0 : 1;
}

void ChainScreenController::setAssetIndex(int index)
{
    if (!token_ || index < 0 || index > 1) return;
    setSendToken((index == 0) == tokenFirst_);
}

QString ChainScreenController::unit() const { return QString::fromUtf8(sendToken_ && token_ ? token_ : coin_); }

QString ChainScreenController::fiatLine(std::uint64_t units, int decimals, const char* symbol) const
{
    const WalletContext* app = appState();
    if (!app) return {};
    return Format::fiatLine(units, decimals, symbol, app->fiatPrices(), app->pricesEnabled(), app->fiatCurrency());
}

std::string ChainScreenController::trimmedRecipient() const { return flow_->recipient().trimmed().toStdString(); }

// The checks take the recipient as typed: a blank around it is marked, not trimmed away
// unseen, so what is reviewed is what the field shows.
bool ChainScreenController::formValid() const
{
    return validRecipient(flow_->recipient().toStdString()) && validAmount();
}

bool ChainScreenController::recipientInvalid() const
{
    const QString typed = flow_->recipient();
    return !typed.isEmpty() && !validRecipient(typed.toStdString());
}

// What the screen shows of its chain's state; `none` without a state.
template <class T>
T ChainScreenController::fromState(T (ChainState::*read)() const, T none) const
{
    const ChainState* chain = chainState();
    return chain ? (chain->*read)() : none;
}

QString ChainScreenController::networkName() const { return fromState(&ChainState::networkName, QString()); }
QString ChainScreenController::chainName() const { return fromState(&ChainState::chainName, QString()); }
QString ChainScreenController::receiveAddressQml() const { return fromState(&ChainState::addressQml, QString()); }
QString ChainScreenController::chainError() const { return fromState(&ChainState::errorQml, QString()); }
QStringList ChainScreenController::networkNames() const { return fromState(&ChainState::networkNames, QStringList()); }
int ChainScreenController::networkIndex() const { return fromState(&ChainState::networkIndex, -1); }

void ChainScreenController::pickNetwork(int index) { pickNetworkAsync(index); }

QCoro::Task<> ChainScreenController::pickNetworkAsync(int index)
{
    ChainState* chain = chainState();
    if (!chain) co_return;
    auto switching = chain->pickNetwork(index);
    co_await std::move(switching);
}

void ChainScreenController::refresh()
{
    if (ChainState* chain = chainState()) chain->refresh();
}

bool ChainScreenController::testNetwork() const
{
    if (flow_->hasOutcome() && mode_ == Send) return flow_->sentToTestNetwork();
    const ChainState* chain = chainState();
    return !chain || chain->networkFacts().testnet;
}

QString ChainScreenController::badgeText() const
{
    return testNetwork() ? QString::fromUtf8(testBadge_) : QStringLiteral("MAINNET");
}

void ChainScreenController::setEstimating(bool on) { flow_->setEstimating(on); }

void ChainScreenController::setSending(bool on)
{
    ownSending_ = on;
    updateSending();
}

void ChainScreenController::updateSending()
{
    const WalletContext* app = appState();
    const bool running = ownSending_ || (app && app->chainSendRunning(*chainState()));
    flow_->setSending(running);
}

QString ChainScreenController::reviewWaitLine() const
{
    return flow_->sending() ? QStringLiteral("Review waits for the transaction under way to end.") : QString();
}

void ChainScreenController::onChainSends()
{
    updateSending();
    WalletContext* app = appState();
    if (!app) return;
    if (std::optional<SendOutcome> outcome = app->takeChainSendOutcome(*chainState())) showSendOutcome(*outcome);
}

void ChainScreenController::showSendOutcome(const SendOutcome& outcome)
{
    using Kind = SendOutcome::Kind;
    const QString identifier = QString::fromStdString(outcome.identifier);
    if (outcome.kind == Kind::Failed) {
        // Back to the send: its confirmation where it is still there, else the form, which
        // still holds the recipient and the amount.
        showActionFailure(QString::fromStdString(outcome.message), [this] { setMode(Send); });
        return;
    }
    emit passwordUsed();
    flow_->setOutcomeLink(outcome.link, outcome.testNetwork);
    if (outcome.kind == Kind::Sent) {
        if (flow_->sentResult() == identifier) emit flow_->explorerURLChanged();
        flow_->setUnknownOutcome(std::nullopt);
        flow_->setSentResult(identifier);
    } else {
        // Signed and perhaps on its way: the same send is not signed again as a new one, so
        // it goes with the password; the way on is a fresh form once it has been looked up.
        clearPrepared();
        flow_->setSentResult(std::nullopt);
        flow_->setUnknownOutcome(SendFlow::UnknownOutcome{QString::fromStdString(outcome.message), identifier});
        emit flow_->explorerURLChanged();
    }
    // Shown in send mode, wherever the person went meanwhile.
    setMode(Send);
}

void ChainScreenController::setSigning(bool on) { assign(signing_, on); }

void ChainScreenController::estimate() { estimateAsync(); }

void ChainScreenController::broadcast(QObject* passwordField) { broadcastAsync(securePassword(passwordField)); }

void ChainScreenController::backFromForm()
{
    setMode(Overview);
    flow_->setErrorMessage(std::nullopt);
}

void ChainScreenController::backFromConfirm() { backFromConfirmAsync(); }

QCoro::Task<> ChainScreenController::backFromConfirmAsync()
{
    clearPrepared();
    co_return;
}

void ChainScreenController::sentDone()
{
    flow_->setSentResult(std::nullopt);
    flow_->setUnknownOutcome(std::nullopt);
    clearPrepared();
    flow_->setRecipient(QString());
    flow_->setAmountInput(QString());
    setMode(Overview);
}

QCoro::Task<> ChainScreenController::estimateAsync()
{
    WalletContext* app = appState();
    std::function<PreparedSend()> work = app ? estimateSend(*app) : std::function<PreparedSend()>();
    if (!work || flow_->sending()) co_return;
    flow_->setErrorMessage(std::nullopt);
    setEstimating(true);
    QPointer<ChainScreenController> self(this);
    const int switches = networkSwitches_;
    const int context = modeOrAssetChanges_;
    auto pricing = offThread(work);
    auto outcome = co_await std::move(pricing);
    if (!self) co_return;
    if (switches != networkSwitches_) {
        // Reviewed for a network that is no longer chosen: neither the send nor its failure applies.
    } else if (outcome.value) {
        keepPrepared(std::move(*outcome.value));
        dropStalePrepared();
    } else if (context == modeOrAssetChanges_) {
        flow_->setErrorMessage(QString::fromStdString(outcome.error));
    }
    setEstimating(false);
}

QCoro::Task<> ChainScreenController::broadcastAsync(KeyManager::Password password)
{
    QPointer<WalletContext> app = appState();
    PreparedSend::SignedWork work = app && prepared_ ? prepared_->work(*app) : PreparedSend::SignedWork();
    SendTarget target = app && prepared_ ? prepared_->target(*app) : SendTarget();
    // One signature at a time: a second press while one runs (also one of an earlier sheet)
    // is not a second send.
    if (!app || !work || flow_->sending()) co_return;
    const ChainState& chain = *chainState();
    const QPointer<ChainState> chainNow = chainState();
    setSending(true);
    setSigning(true);
    flow_->setErrorMessage(std::nullopt);
    app->setChainSendRunning(chain, true);
    const unsigned long long wallet = app->walletGeneration();
    QPointer<ChainScreenController> self(this);
    auto signing = signPhraseOffThread(std::make_shared<const KeyManager>(app->keyManager()), std::move(password),
                                       std::move(work), std::move(target));
    SendOutcome outcome = co_await std::move(signing);
    if (self) setSigning(false);

    // The outcome goes through the state: the sheet may have been closed meanwhile, and the
    // chain's next screen shows it; a screen that is open takes it at once.
    using Kind = SendOutcome::Kind;
    // A send that may still go through has left the wallet as a sent one has: its balance is
    // read again all the same.
    const bool left = outcome.kind != Kind::Failed;
    if (app) {
        if (!left) app->setChainSendRunning(chain, false);
        app->keepChainSendOutcome(chain, std::move(outcome), wallet);
    } else if (self) {
        showSendOutcome(outcome);
    }
    if (left && app && chainNow) {
        auto refreshing = chainNow->refresh();
        co_await std::move(refreshing);
    }
    if (app) app->setChainSendRunning(chain, false);
    if (self) setSending(false);
}

void ChainScreenController::showActionFailure(const QString& text, const std::function<void()>& returnToStart)
{
    // Nothing else tells the person: a failed send left unseen invites the same send again.
    if (returnToStart) returnToStart();
    flow_->setErrorMessage(text);
}

QCoro::Task<> ChainScreenController::signAndRefresh(KeyManager::Password password, PreparedSend::SignedWork work,
                                                    std::function<void(const std::string&)> onSigned,
                                                    std::function<void()> returnToStart)
{
    QPointer<WalletContext> app = appState();
    // One signature at a time: a second press while one runs is not a second send.
    if (!app || !work || flow_->sending()) co_return;
    setSending(true);
    setSigning(true);
    flow_->setErrorMessage(std::nullopt);
    QPointer<ChainScreenController> self(this);
    const QPointer<ChainState> chainNow = chainState();
    auto signing = signPhraseOffThread(std::make_shared<const KeyManager>(app->keyManager()), std::move(password),
                                       std::move(work), SendTarget());
    const SendOutcome outcome = co_await std::move(signing);
    if (self) setSigning(false);
    if (outcome.kind != SendOutcome::Kind::Sent) {
        if (self) {
            setSending(false);
            showActionFailure(QString::fromStdString(outcome.message), returnToStart);
        }
        co_return;
    }
    if (self) onSigned(outcome.identifier);
    if (app && chainNow) {
        auto refreshing = chainNow->refresh();
        co_await std::move(refreshing);
    }
    if (self) setSending(false);
}

bool ChainScreenController::qrCodeAvailable(const QString& text)
{
    if (text.isEmpty()) return false;
    const QByteArray utf8 = text.toUtf8();
    return QRCode::image(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), 240).has_value();
}

} // namespace tarnwell
