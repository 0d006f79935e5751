#include "App/State/AppState.h"
#include "App/State/AppStateAmounts.h"

#include "App/OffThread.h"
#include "App/State/ChainServices.h"
#include "App/State/LiveFrames.h"
#include "Platform/Paths.h"
#include "Platform/Preferences.h"
#include "Services/HistoryStore.h"

#include <QCoreApplication>
#include <coroutine>
#include <filesystem>
#include <system_error>
#include <utility>

// Note on the coroutines below: their lambdas capture plain copies of locals, and every awaited
// task or future is a named local first. g++ 12 mishandles parameters and init-captures inside
// coroutine lambdas and destroys temporaries of a co_await expression twice.

namespace tarnwell {

namespace {

// Resumes the awaiting coroutine from the event loop, never inside its caller: a set-up
// whose work is already done still publishes only after didUnlock has returned. The
// application object outlives every coroutine that waits here.
struct NextEventLoopTurn {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

// --- unlocking, locking, deleting ---

void AppState::renewSession()
{
    session_.renew();
    evmContext_.renew();
    forEachChain(*this, [this]<class Entry>(Entry& entry) {
        if constexpr (isBitcoin<Entry>)
            renewBitcoinContext(); // which also ends the scan under way
        else
            entry.context.renew();
    });
}

void AppState::didUnlock(const KeyManager::UnlockedWallet& wallet)
{
    renewSession();
    setAddress(wallet.address);
    setPhase(Phase::Unlocked);
    // One copy of the phrase, shared by the set-up tasks and wiped when the last lets go.
    auto phrase = std::make_shared<const SecureString>(wallet.mnemonic);
    forEachChain(*this, [this, &phrase](auto& entry) { setUpChain(entry, phrase); });
    phrase.reset();
    startPolling();
}

void AppState::didCreateWallet(const KeyManager::UnlockedWallet& wallet)
{
    for (auto network : btc::Network::allCases()) services_.preferences->remove(BitcoinBackend::scanFlagKey(network));
    notePreferencesSave();
    didUnlock(wallet);
}

QCoro::Task<std::optional<std::string>> AppState::createWallet(SecureString phrase, SecureString password,
                                                               std::stop_token cancel,
                                                               std::function<void()> beforeSealing)
{
    const LiveFrames::Guard frame;
    // Each window has its own flow; the vault, the shown wallet and every chain's set-up must
    // come from one phrase, so a second sealing is refused rather than run beside the first.
    if (creatingWallet_) co_return std::string(creatingElsewhereMessage);
    if (phase_ != Phase::Onboarding) co_return std::string(KeyManager::walletExistsMessage);
    creatingWallet_ = true;
    QPointer self(this);
    auto sealingWork = sealFirstWallet(*services_.keyManager, std::move(phrase), std::move(password), cancel,
                                       std::move(beforeSealing));
    auto sealed = co_await std::move(sealingWork);
    if (!self) co_return std::nullopt;
    creatingWallet_ = false;
    if (!sealed.value) {
        // A vault is there after all (another copy of the application made it): every window
        // follows it to the unlock screen, as after a lock.
        if (phase_ == Phase::Onboarding && services_.keyManager->hasVault()) setPhase(Phase::Locked);
        co_return sealed.error;
    }
    // A sealing whose window has gone wrote nothing, unless it was past the point of writing;
    // what was written is opened, so the vault and the wallet shown are one.
    if (*sealed.value) {
        emit firstWalletSealed();
        didCreateWallet(**sealed.value);
    }
    co_return std::nullopt;
}

void AppState::lock()
{
    stopPolling();
    renewSession();
    setAddress(std::nullopt);
    setBalances(Balances{});
    setBalancesLoaded(false);
    setPhase(Phase::Locked);
}

void AppState::walletDeleted()
{
    stopPolling();
    // Nothing started for the deleted wallet may publish or write from here on: set-up
    // tasks, refreshes, a scan and a network switch are all cancelled.
    renewSession();
    setAddress(std::nullopt);
    setBalances(Balances{});
    setBalancesLoaded(false);
    setHistory({});
    services_.historyStore->clear();
    setHistorySaveError(std::nullopt);
    ++walletGeneration_;
    bool outcomesDropped = false;
    forEachChain(*this, [&]<class Entry>(Entry& entry) {
        entry.state->setBalances(std::nullopt);
        if constexpr (!isBitcoin<Entry>) entry.state->setAddress(std::nullopt); // Bitcoin publishes none
        outcomesDropped |= std::exchange(entry.send.kept, std::nullopt).has_value();
    });
    if (outcomesDropped) emit chainSendsChanged();
    // The store first: close waits for a set-up or switch that holds it, and any that
    // comes later sees the stopped session and opens nothing. Only then are the files gone.
    service<btc::Network>()->close();
    for (auto network : btc::Network::allCases()) {
        BitcoinBackend::removeDatabase(services_.dataFolder, network);
        services_.preferences->remove(BitcoinBackend::scanFlagKey(network));
    }
    notePreferencesSave();
    setPhase(Phase::Onboarding);
}

QCoro::Task<std::optional<std::string>> AppState::unlockAsync(KeyManager::Password password)
{
    const LiveFrames::Guard frame;
    QPointer self(this);
    auto secret = std::make_shared<const KeyManager::Password>(std::move(password));
    auto keyManager = services_.keyManager;
    auto openedWork = offThread([keyManager, secret] {
        return std::make_shared<const KeyManager::UnlockedWallet>(keyManager->unlock(*secret));
    });
    auto opened = co_await std::move(openedWork);
    secret.reset();
    if (!opened.value) co_return opened.error;
    if (self) self->didUnlock(**opened.value);
    co_return std::nullopt;
}

// --- set-up after an unlock ---

template <ServiceEntry Entry>
QCoro::Task<> AppState::setUpChain(Entry& entry, std::shared_ptr<const SecureString> phrase)
{
    const LiveFrames::Guard frame;
    QPointer self(this);
    // Lambdas in a coroutine capture plain copies of locals only: g++ 12 mishandles
    // captured parameters and init-captures there.
    auto target = entry.service;
    auto& state = *entry.state;
    auto held = phrase;
    phrase.reset();
    // The address belongs to this wallet session; the network also to the chain's network
    // choice, which a switch may have changed meanwhile.
    const std::stop_token session = session_.token();
    const std::stop_token chain = entry.context.token();
    auto configuredWork = offThread([target, held, session]() mutable {
        std::optional<std::pair<typename Entry::Network, std::optional<std::string>>> result;
        if (!session.stop_requested()) {
            target->configure(held->view());
            result.emplace(typename Entry::Network(target->currentNetwork()), target->publicAddress());
        }
        held.reset();
        return result;
    });
    // The worker has its own copy, dropped when it ends: a frame left waiting holds none.
    held.reset();
    co_await NextEventLoopTurn{};
    auto configured = co_await std::move(configuredWork);
    if (!self || session.stop_requested()) co_return;
    if (!configured.value) {
        state.setError(configured.error);
        co_return;
    }
    if (!*configured.value) co_return;
    if (!chain.stop_requested()) state.setNetwork((*configured.value)->first);
    state.setAddress((*configured.value)->second);
    {
        auto step = state.refresh();
        co_await std::move(step);
    }
}

// Bitcoin's wallet publishes no address; its refresh is its scan.
QCoro::Task<> AppState::setUpChain(BitcoinEntry& entry, std::shared_ptr<const SecureString> phrase)
{
    const LiveFrames::Guard frame;
    QPointer self(this);
    auto held = phrase;
    phrase.reset();
    auto bitcoin = entry.service;
    auto& state = *entry.state;
    const std::stop_token session = session_.token();
    const std::stop_token chain = entry.context.token();
    auto configuredWork = offThread([bitcoin, held, session]() mutable {
        bitcoin->configure(held->view(), session);
        held.reset();
        return bitcoin->currentNetwork();
    });
    held.reset();
    co_await NextEventLoopTurn{};
    auto configured = co_await std::move(configuredWork);
    if (!self || session.stop_requested()) co_return;
    if (!configured.value) {
        state.setError(configured.error);
        co_return;
    }
    if (!chain.stop_requested()) state.setNetwork(*configured.value);
    {
        auto step = refreshChain(entry);
        co_await std::move(step);
    }
}

} // namespace tarnwell
