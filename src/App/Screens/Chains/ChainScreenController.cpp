#include "App/Screens/Chains/ChainScreenController.h"

#include "App/Format.h"
#include "App/OffThread.h"
#include "App/SecretText.h"
#include "App/State/AppState.h"
#include "Models/SendOutcomeUnknown.h"
#include "Models/WalletError.h"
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
auto signOffThread(std::shared_ptr<KeyManager> keyManager, KeyManager::Password password,
                   AnyPreparedSend::SignedWork work)
{
    auto secret = std::make_shared<KeyManager::Password>(std::move(password));
    return offThread([keyManager, secret, work]() -> SignedEnd {
        if (!keyManager) throw WalletError::noVault();
        return signOpened(*keyManager, *secret,
                          [&work](const KeyManager::UnlockedWallet& wallet) { return work(wallet.mnemonic.view()); });
    });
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
    // What the screen's own properties read of the flow, and what the flow's rules read of the screen.
    connect(flow_, &SendFlow::passwordTypedChanged, this, &ChainScreenController::signAllowedChanged);
    connect(flow_, &SendFlow::sendingChanged, this, &ChainScreenController::sendingChanged);
    connect(flow_, &SendFlow::explorerURLChanged, this, &ChainScreenController::explorerURLChanged);
    connect(this, &ChainScreenController::preparedChanged, flow_, &SendFlow::sendPieceChanged);
    for (auto rules : {&ChainScreenController::formChanged, &ChainScreenController::reviewEnabledChanged,
                       &ChainScreenController::signAllowedChanged, &ChainScreenController::preparedChanged,
                       &ChainScreenController::escapeClosesChanged})
        connect(this, rules, flow_, &SendFlow::rulesChanged);
    connect(flow_, &SendFlow::recipientChanged, this, &ChainScreenController::formChanged);
    connect(flow_, &SendFlow::amountInputChanged, this, &ChainScreenController::formChanged);
    connect(this, &ChainScreenController::sendTokenChanged, this, &ChainScreenController::formChanged);
    connect(this, &ChainScreenController::formChanged, this, &ChainScreenController::reviewEnabledChanged);
    connect(this, &ChainScreenController::sendingChanged, this, &ChainScreenController::reviewEnabledChanged);
    connect(flow_, &SendFlow::sentResultChanged, this, &ChainScreenController::testNetworkChanged);
    connect(this, &ChainScreenController::modeChanged, this, &ChainScreenController::testNetworkChanged);
    connect(this, &ChainScreenController::appStateChanged, this, &ChainScreenController::networkNameChanged);
    connect(this, &ChainScreenController::appStateChanged, this, &ChainScreenController::formChanged);
    connect(this, &ChainScreenController::appStateChanged, this, &ChainScreenController::testNetworkChanged);
    connect(this, &ChainScreenController::appStateChanged, this, &ChainScreenController::pricesChanged);
    connect(this, &ChainScreenController::appStateChanged, this, &ChainScreenController::receiveAddressChanged);
    connect(this, &ChainScreenController::appStateChanged, this, &ChainScreenController::chainErrorChanged);
    connect(flow_, &SendFlow::estimatingChanged, this, &ChainScreenController::busyShownChanged);
    connect(this, &ChainScreenController::sendingChanged, this, &ChainScreenController::busyShownChanged);
    connect(this, &ChainScreenController::preparedChanged, this, &ChainScreenController::signAllowedChanged);
    connect(flow_, &SendFlow::unknownOutcomeChanged, this, &ChainScreenController::testNetworkChanged);
    connect(this, &ChainScreenController::pricesChanged, this, &ChainScreenController::balancesChanged);
    connect(this, &ChainScreenController::sendTokenChanged, this, &ChainScreenController::balancesChanged);
    connect(this, &ChainScreenController::appStateChanged, this, &ChainScreenController::balancesChanged);
}

AppState* ChainScreenController::appState() const { return appState_.data(); }

ChainState* ChainScreenController::chainState() const { return appState_ ? &state_(*appState_) : nullptr; }

void ChainScreenController::setAppState(AppState* state)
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
        connect(chain, &ChainState::addressChanged, this, &ChainScreenController::receiveAddressChanged);
        connect(chain, &ChainState::errorChanged, this, &ChainScreenController::chainErrorChanged);
        connect(chain, &ChainState::balancesChanged, this, &ChainScreenController::balancesChanged);
        connect(chain, &ChainState::networkChanged, this, &ChainScreenController::balancesChanged);
        connect(state, &AppState::fiatPricesChanged, this, &ChainScreenController::pricesChanged);
        connect(state, &AppState::pricesEnabledChanged, this, &ChainScreenController::pricesChanged);
        connect(state, &AppState::fiatCurrencyChanged, this, &ChainScreenController::pricesChanged);
        connect(state, &AppState::chainSendsChanged, this, &ChainScreenController::onChainSends);
        connectState(*state);
    }
    emit appStateChanged();
    // A send of an earlier sheet may still run, or have ended with nobody to show it to.
    onChainSends();
}

void ChainScreenController::onNetworkChanged()
{
    ++networkSwitches_;
    emit networkNameChanged();
    emit formChanged();
    emit testNetworkChanged();
    dropStalePrepared();
}

// A send reviewed on one network is never confirmed under another: it is dropped as soon as
// the chain's network changes, and an estimate that ends after a switch is dropped.
void ChainScreenController::dropStalePrepared()
{
    const ChainState* chain = chainState();
    const std::optional<std::string_view> made = preparedSend().sendNetwork();
    if (chain && made && *made != chain->networkFacts().rawValue) backFromConfirm();
}

bool ChainScreenController::hasPrepared() const { return preparedSend().holdsSend(); }

std::optional<Confirmation> ChainScreenController::confirmation() const
{
    if (!hasPrepared()) return std::nullopt;
    return preparedSend().sendConfirmation();
}

void ChainScreenController::clearPrepared()
{
    if (preparedSend().dropSend()) emit preparedChanged();
}

// A property's new value, and its signal where it changed.
template <class T>
void ChainScreenController::assign(T& field, const T& value, void (ChainScreenController::*changed)())
{
    if (field == value) return;
    field = value;
    emit(this->*changed)();
}

// The one error text speaks of what the mode or the asset showed when it arose: it goes
// with them.
void ChainScreenController::setMode(Mode mode)
{
    if (mode == mode_) return;
    ++modeOrAssetChanges_;
    flow_->setErrorMessage(std::nullopt);
    assign(mode_, mode, &ChainScreenController::modeChanged);
}

void ChainScreenController::setSendToken(bool token)
{
    if (token == sendToken_) return;
    ++modeOrAssetChanges_;
    flow_->setErrorMessage(std::nullopt);
    assign(sendToken_, token, &ChainScreenController::sendTokenChanged);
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
    const AppState* app = appState();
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

void ChainScreenController::setWorking(bool working, bool (SendFlow::*set)(bool))
{
    const bool wasBusy = busy();
    if ((flow_->*set)(working) && busy() != wasBusy) emit busyChanged();
}

void ChainScreenController::setEstimating(bool on) { setWorking(on, &SendFlow::setEstimating); }

void ChainScreenController::setSending(bool on)
{
    ownSending_ = on;
    updateSending();
}

void ChainScreenController::updateSending()
{
    const AppState* app = appState();
    const bool running = ownSending_ || (app && app->chainSendRunning(*chainState()));
    setWorking(running, &SendFlow::setSending);
}

QString ChainScreenController::reviewWaitLine() const
{
    return flow_->sending() ? QStringLiteral("Review waits for the transaction under way to end.") : QString();
}

void ChainScreenController::onChainSends()
{
    updateSending();
    AppState* app = appState();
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
        if (flow_->sentResult() == identifier) {
            emit flow_->explorerURLChanged();
            emit testNetworkChanged();
        }
        flow_->setUnknownOutcome(std::nullopt);
        flow_->setSentResult(identifier);
    } else {
        // Signed and perhaps on its way: the same send is not signed again as a new one, so
        // it goes with the password; the way on is a fresh form once it has been looked up.
        clearPrepared();
        flow_->setSentResult(std::nullopt);
        flow_->setUnknownOutcome(SendFlow::UnknownOutcome{QString::fromStdString(outcome.message), identifier});
        emit flow_->explorerURLChanged();
        emit testNetworkChanged();
    }
    // Shown in send mode, wherever the person went meanwhile.
    setMode(Send);
}

void ChainScreenController::setSigning(bool on) { assign(signing_, on, &ChainScreenController::escapeClosesChanged); }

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
    AppState* app = appState();
    AnyPreparedSend::EstimateWork work = app ? preparedSend().estimateWork(*app) : AnyPreparedSend::EstimateWork();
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
        preparedSend().keepSend(std::move(*outcome.value));
        emit preparedChanged();
        dropStalePrepared();
    } else if (context == modeOrAssetChanges_) {
        flow_->setErrorMessage(QString::fromStdString(outcome.error));
    }
    setEstimating(false);
}

QCoro::Task<> ChainScreenController::broadcastAsync(KeyManager::Password password)
{
    QPointer<AppState> app = appState();
    AnyPreparedSend::SignedWork work = app ? preparedSend().broadcastWork(*app) : AnyPreparedSend::SignedWork();
    const AnyPreparedSend::SendTarget target = app ? preparedSend().sendTarget(*app) : AnyPreparedSend::SendTarget();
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
    auto signing = signOffThread(app->keyManager(), std::move(password), std::move(work));
    auto end = co_await std::move(signing);
    if (self) setSigning(false);

    // The outcome goes through the state: the sheet may have been closed meanwhile, and the
    // chain's next screen shows it; a screen that is open takes it at once.
    SendOutcome outcome = SendOutcome::of(end.value, end.error, target);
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

QCoro::Task<> ChainScreenController::signAndRefresh(KeyManager::Password password, AnyPreparedSend::SignedWork work,
                                                    std::function<void(const std::string&)> onSigned,
                                                    std::function<void()> returnToStart)
{
    QPointer<AppState> app = appState();
    // One signature at a time: a second press while one runs is not a second send.
    if (!app || !work || flow_->sending()) co_return;
    setSending(true);
    setSigning(true);
    flow_->setErrorMessage(std::nullopt);
    QPointer<ChainScreenController> self(this);
    const QPointer<ChainState> chainNow = chainState();
    auto signing = signOffThread(app->keyManager(), std::move(password), std::move(work));
    auto outcome = co_await std::move(signing);
    if (self) setSigning(false);
    if (!outcome.value || !outcome.value->identifier) {
        if (self) {
            setSending(false);
            const std::string error = outcome.value ? outcome.value->unknown->what() : outcome.error;
            showActionFailure(QString::fromStdString(error), returnToStart);
        }
        co_return;
    }
    if (self) onSigned(*outcome.value->identifier);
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
