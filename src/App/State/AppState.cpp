#include "App/State/AppState.h"
#include "App/SecretText.h"

#include "App/OffThread.h"
#include "App/State/PollPause.h"
#include "Models/Token.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Paths.h"
#include "Platform/Preferences.h"
#include "Services/BalanceService.h"
#include "Services/HistoryStore.h"
#include "Services/PriceService.h"
#include "Services/RPCService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJSEngine>
#include <QPromise>
#include <QQmlEngine>


#include <algorithm>
#include <coroutine>

// Note on the coroutines below: their lambdas capture plain copies of locals, and every awaited
// task or future is a named local first. g++ 12 mishandles parameters and init-captures inside
// coroutine lambdas and destroys temporaries of a co_await expression twice.
#include <system_error>

namespace tarnwell {

namespace {

AppState* theInstance = nullptr;

// Resumes the awaiting coroutine from the event loop, never inside its caller: a set-up
// whose work is already done still publishes only after didUnlock has returned. The
// application object outlives every coroutine that waits here.
struct NextEventLoopTurn {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

QVariant optionalText(const std::optional<std::string>& text)
{
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QString units(std::uint64_t value) { return QString::number(value); }

} // namespace

AppServices AppServices::withDefaults() &&
{
    if (!keyManager)
        keyManager = std::make_shared<KeyManager>();
    if (!historyStore)
        historyStore = std::make_shared<HistoryStore>();
    if (!preferences)
        preferences = defaultPreferences();
    if (!http)
        http = defaultHttpClient();
    if (!clock)
        clock = systemClock();
    if (dataFolder.empty())
        dataFolder = paths::dataFolder();
    if (!priceService)
        priceService = std::make_shared<PriceService>(std::filesystem::path{}, http, clock);
    if (!bitcoin)
        bitcoin = makeBitcoinChain(dataFolder, http, preferences, clock);
    if (!solanaService)
        solanaService = std::make_shared<SolanaService>(http, preferences);
    if (!tronService)
        tronService = std::make_shared<TronService>(http, preferences, clock);
    if (!xrplService)
        xrplService = std::make_shared<XRPLService>(preferences, http);
    if (!tonService)
        tonService = std::make_shared<TONService>(http, preferences, clock);
    if (!pollTimer)
        pollTimer = std::make_shared<QtPollTimer>();
    return std::move(*this);
}

AppState::AppState(AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services).withDefaults())
{
    // Reading only: nothing here writes a preference, starts work or asks the network.
    const auto& prefs = *services_.preferences;
    if (auto stored = prefs.text(networkKey))
        network_ = networkFromRawValue(*stored).value_or(Network::baseSepolia);
    phase_ = services_.keyManager->hasVault() ? Phase::locked : Phase::onboarding;
    history_ = services_.historyStore->load();
    pricesEnabled_ = prefs.boolean(PriceService::enabledKey).value_or(true);
    fiatCurrency_ = prefs.text(PriceService::fiatKey).value_or("USD");
}

AppState::~AppState()
{
    // Work still under way publishes nothing and ends early where it can.
    renewSession();
    priceContext_.renew();
    stopPolling();
    if (theInstance == this)
        theInstance = nullptr;
}

AppState* AppState::instance() { return theInstance; }
void AppState::setInstance(AppState* state) { theInstance = state; }

AppState* AppState::create(QQmlEngine*, QJSEngine*)
{
    // The state outlives every engine that shows it.
    if (theInstance)
        QJSEngine::setObjectOwnership(theInstance, QJSEngine::CppOwnership);
    return theInstance;
}

std::shared_ptr<BitcoinService> AppState::bitcoinService() const { return services_.bitcoin->service(); }

std::unique_ptr<RPCService> AppState::rpc() const
{
    return std::make_unique<RPCService>(rpcURLs(network_, *services_.preferences), services_.http, services_.clock);
}

// --- preference-backed fields ---

void AppState::setNetwork(Network network)
{
    network_ = network;
    emit networkChanged();
    services_.preferences->set(networkKey, std::string(rawValue(network)));
    // Balances and prices under way were asked for the old network's account and symbols.
    evmContext_.renew();
    priceContext_.renew();
    restartPollingIfUnlocked();
}

void AppState::restartPollingIfUnlocked()
{
    if (phase_ != Phase::unlocked)
        return;
    setBalances(Balances{});
    setBalancesLoaded(false);
    startPolling();
}

void AppState::setPricesEnabled(bool enabled)
{
    pricesEnabled_ = enabled;
    emit pricesEnabledChanged();
    services_.preferences->set(PriceService::enabledKey, enabled);
    priceContext_.renew();
    if (enabled)
        refreshPricesAsync();
    else
        setFiatPrices({});
}

void AppState::setFiatCurrency(std::string code)
{
    fiatCurrency_ = std::move(code);
    emit fiatCurrencyChanged();
    services_.preferences->set(PriceService::fiatKey, fiatCurrency_);
    // A refresh under way answers in the old currency.
    priceContext_.renew();
    refreshPricesAsync();
}

// --- unlocking, locking, deleting ---

struct AppState::BitcoinRun {
    QPromise<void> ended;
    bool over = false;
    void end()
    {
        if (std::exchange(over, true))
            return;
        ended.finish();
    }
};

void AppState::renewBitcoinContext()
{
    btcContext_.renew();
    // The scan under way belongs to the old context: it no longer counts as this one's sync.
    if (auto run = std::exchange(btcRun_, nullptr)) {
        setBtcSyncing(false);
        run->end();
    }
}

void AppState::renewSession()
{
    session_.renew();
    evmContext_.renew();
    renewBitcoinContext();
    solContext_.renew();
    tronContext_.renew();
    xrplContext_.renew();
    tonContext_.renew();
}

void AppState::didUnlock(const KeyManager::UnlockedWallet& wallet)
{
    renewSession();
    setAddress(wallet.address);
    setPhase(Phase::unlocked);
    // One copy of the phrase, shared by the set-up tasks and wiped when the last lets go.
    auto phrase = std::make_shared<const SecureString>(wallet.mnemonic);
    setUpBitcoin(phrase);
    setUpSolana(phrase);
    setUpTron(phrase);
    setUpXRPL(phrase);
    setUpTON(phrase);
    phrase.reset();
    startPolling();
}

void AppState::lock()
{
    stopPolling();
    renewSession();
    setAddress(std::nullopt);
    setBalances(Balances{});
    setBalancesLoaded(false);
    setPhase(Phase::locked);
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
    setBtcBalance(std::nullopt);
    setSolBalances(std::nullopt);
    setSolAddress(std::nullopt);
    setTronBalances(std::nullopt);
    setTronAddress(std::nullopt);
    setXrplBalances(std::nullopt);
    setXrplAddress(std::nullopt);
    setTonBalancesState(std::nullopt);
    setTonAddress(std::nullopt);
    // The store first: close waits for a set-up or switch that holds it, and any that
    // comes later sees the stopped session and opens nothing. Only then are the files gone.
    services_.bitcoin->close();
    for (auto network : {BTCNetwork::mainnet, BTCNetwork::signet}) {
        BitcoinChain::removeDatabase(services_.dataFolder, network);
        services_.preferences->remove(BitcoinChain::scanFlagKey(network));
    }
    setPhase(Phase::onboarding);
}

QCoro::Task<std::optional<std::string>> AppState::unlockAsync(SecureString password)
{
    QPointer self(this);
    auto secret = std::make_shared<const SecureString>(std::move(password));
    auto keyManager = services_.keyManager;
    auto openedWork = offThread([keyManager, secret] {
        return std::make_shared<const KeyManager::UnlockedWallet>(keyManager->unlock(secret->view()));
    });
    auto opened = co_await std::move(openedWork);
    secret.reset();
    if (!opened.value)
        co_return opened.error;
    if (self)
        self->didUnlock(**opened.value);
    co_return std::nullopt;
}

// --- set-up after an unlock ---

template <class Service, class Net>
QCoro::Task<> AppState::setUpChain(std::shared_ptr<Service> service, std::shared_ptr<const SecureString> phrase,
                                   RefreshContext AppState::*context, void (AppState::*setNetworkField)(Net),
                                   void (AppState::*setAddressField)(std::optional<std::string>),
                                   void (AppState::*setErrorField)(std::optional<std::string>),
                                   QCoro::Task<> (AppState::*refresh)())
{
    QPointer self(this);
    // Lambdas in a coroutine capture plain copies of locals only: g++ 12 mishandles
    // captured parameters and init-captures there.
    auto target = service;
    auto held = phrase;
    phrase.reset();
    // The address belongs to this wallet session; the network also to the chain's network
    // choice, which a switch may have changed meanwhile.
    const std::stop_token session = session_.token();
    const std::stop_token chain = (this->*context).token();
    auto configuredWork = offThread([target, held, session]() mutable {
        std::optional<std::pair<Net, std::optional<std::string>>> result;
        if (!session.stop_requested()) {
            target->configure(held->view());
            result.emplace(Net(target->currentNetwork()), target->publicAddress());
        }
        held.reset();
        return result;
    });
    co_await NextEventLoopTurn{};
    auto configured = co_await std::move(configuredWork);
    held.reset();
    if (!self || session.stop_requested())
        co_return;
    if (!configured.value) {
        (this->*setErrorField)(configured.error);
        co_return;
    }
    if (!*configured.value)
        co_return;
    if (!chain.stop_requested())
        (this->*setNetworkField)((*configured.value)->first);
    (this->*setAddressField)((*configured.value)->second);
    {
        auto step = (this->*refresh)();
        co_await std::move(step);
    }
}

QCoro::Task<> AppState::setUpBitcoin(std::shared_ptr<const SecureString> phrase)
{
    QPointer self(this);
    auto held = phrase;
    phrase.reset();
    auto bitcoin = services_.bitcoin;
    const std::stop_token session = session_.token();
    const std::stop_token chain = btcContext_.token();
    auto configuredWork = offThread([bitcoin, held, session]() mutable {
        bitcoin->configure(held->view(), session);
        held.reset();
        return bitcoin->currentNetwork();
    });
    co_await NextEventLoopTurn{};
    auto configured = co_await std::move(configuredWork);
    held.reset();
    if (!self || session.stop_requested())
        co_return;
    if (!configured.value) {
        setBtcError(configured.error);
        co_return;
    }
    if (!chain.stop_requested())
        setBtcNetwork(*configured.value);
    {
        auto step = refreshBitcoinAsync();
        co_await std::move(step);
    }
}

QCoro::Task<> AppState::setUpSolana(std::shared_ptr<const SecureString> phrase)
{
    return setUpChain(services_.solanaService, std::move(phrase), &AppState::solContext_, &AppState::setSolNetwork,
                      &AppState::setSolAddress, &AppState::setSolError, &AppState::refreshSolanaAsync);
}

QCoro::Task<> AppState::setUpTron(std::shared_ptr<const SecureString> phrase)
{
    return setUpChain(services_.tronService, std::move(phrase), &AppState::tronContext_, &AppState::setTronNetwork,
                      &AppState::setTronAddress, &AppState::setTronError, &AppState::refreshTronAsync);
}

QCoro::Task<> AppState::setUpXRPL(std::shared_ptr<const SecureString> phrase)
{
    return setUpChain(services_.xrplService, std::move(phrase), &AppState::xrplContext_, &AppState::setXrplNetwork,
                      &AppState::setXrplAddress, &AppState::setXrplError, &AppState::refreshXRPLAsync);
}

QCoro::Task<> AppState::setUpTON(std::shared_ptr<const SecureString> phrase)
{
    return setUpChain(services_.tonService, std::move(phrase), &AppState::tonContext_, &AppState::setTonNetwork,
                      &AppState::setTonAddress, &AppState::setTonError, &AppState::refreshTONAsync);
}

// --- refreshes ---
// Each takes its context's token when it starts and publishes only while the token holds:
// a result or failure for an old network, currency or wallet session is dropped unseen.

QCoro::Task<> AppState::refreshBalancesAsync()
{
    if (!address_)
        co_return;
    QPointer self(this);
    std::shared_ptr<RPCService> client = rpc();
    const std::string address = *address_;
    const Network network = network_;
    const std::stop_token stop = evmContext_.token();
    auto fetchedWork = offThread(
        [client, address, network, stop] { return BalanceService::fetch(address, network, *client, stop); });
    auto fetched = co_await std::move(fetchedWork);
    if (!self || stop.stop_requested())
        co_return;
    if (fetched.value) {
        setBalances(std::move(*fetched.value));
        setBalancesLoaded(true);
        setBalanceError(std::nullopt);
    } else {
        setBalanceError(fetched.error);
    }
}

QCoro::Task<> AppState::refreshPricesAsync()
{
    if (!pricesEnabled_)
        co_return;
    std::vector<std::string> symbols;
    for (const auto& token : Token::available(network_))
        symbols.push_back(token.symbol);
    symbols.push_back(networkConfig(network_).nativeSymbol);
    for (const char* fixed : {"BTC", "SOL", "TRX", "USDT", "XRP", "TON"})
        symbols.emplace_back(fixed);

    QPointer self(this);
    auto service = services_.priceService;
    const std::string fiat = fiatCurrency_;
    const std::stop_token stop = priceContext_.token();
    auto answeredWork = offThread([service, symbols, fiat, stop] { return service->prices(symbols, fiat, stop); });
    auto answered = co_await std::move(answeredWork);
    if (!self || stop.stop_requested())
        co_return;
    setFiatPrices(answered.value ? std::move(*answered.value) : std::map<std::string, Decimal>{});
}

template <class Service, class Value>
QCoro::Task<> AppState::refreshChain(std::shared_ptr<Service> service, RefreshContext AppState::*context,
                                     void (AppState::*setBalancesField)(std::optional<Value>),
                                     void (AppState::*setErrorField)(std::optional<std::string>))
{
    auto target = std::move(service);
    if (!target->isConfigured())
        co_return;
    QPointer self(this);
    const std::stop_token stop = (this->*context).token();
    auto fetchedWork = offThread([target, stop] { return target->fetchBalances(stop); });
    auto fetched = co_await std::move(fetchedWork);
    if (!self || stop.stop_requested())
        co_return;
    if (fetched.value) {
        (this->*setBalancesField)(std::move(*fetched.value));
        (this->*setErrorField)(std::nullopt);
    } else {
        (this->*setErrorField)(fetched.error);
    }
}

QCoro::Task<> AppState::refreshSolanaAsync()
{
    return refreshChain(services_.solanaService, &AppState::solContext_, &AppState::setSolBalances,
                        &AppState::setSolError);
}

QCoro::Task<> AppState::refreshTronAsync()
{
    return refreshChain(services_.tronService, &AppState::tronContext_, &AppState::setTronBalances,
                        &AppState::setTronError);
}

QCoro::Task<> AppState::refreshXRPLAsync()
{
    return refreshChain(services_.xrplService, &AppState::xrplContext_, &AppState::setXrplBalances,
                        &AppState::setXrplError);
}

QCoro::Task<> AppState::refreshTONAsync()
{
    return refreshChain(services_.tonService, &AppState::tonContext_, &AppState::setTonBalancesState,
                        &AppState::setTonError);
}

QCoro::Task<> AppState::refreshBitcoinAsync()
{
    auto bitcoin = services_.bitcoin;
    if (!bitcoin->isConfigured())
        co_return;
    if (btcRun_) {
        // A scan for this wallet and network is running: its result serves this caller too.
        QFuture<void> ended = btcRun_->ended.future();
        co_await ended;
        co_return;
    }
    QPointer self(this);
    auto run = std::make_shared<BitcoinRun>();
    run->ended.start();
    btcRun_ = run;
    setBtcSyncing(true);
    const std::stop_token stop = btcContext_.token();
    // On failure the wallet's stored balance still counts when it was scanned before (an
    // offline start): shown with the error rather than nothing.
    struct Synced {
        std::optional<BTCBalance> balance;
        std::optional<BTCBalance> stored;
        std::string error;
    };
    auto syncedWork = offThread([bitcoin, stop] {
        Synced result;
        try {
            bitcoin->sync(stop);
            result.balance = bitcoin->balance();
        } catch (const std::exception& error) {
            result.error = error.what();
            if (bitcoin->hasScanned())
                result.stored = bitcoin->balance();
        }
        return result;
    });
    auto synced = co_await std::move(syncedWork);
    if (!self) {
        run->end();
        co_return;
    }
    if (stop.stop_requested() || btcRun_ != run) {
        run->end(); // the context changed: it was ended there already
        co_return;
    }
    btcRun_.reset();
    if (synced.value && synced.value->balance) {
        setBtcBalance(*synced.value->balance);
        setBtcError(std::nullopt);
    } else {
        if (synced.value && synced.value->stored && !btcBalance_)
            setBtcBalance(*synced.value->stored);
        setBtcError(synced.value ? synced.value->error : synced.error);
    }
    setBtcSyncing(false);
    run->end();
}

// --- polling ---

void AppState::startPolling()
{
    stopPolling();
    // Not a child: a loop waiting on it must still be woken after this object is gone.
    pollPause_ = new PollPause();
    pollLoop(QPointer<AppState>(this), QPointer<PollPause>(pollPause_), services_.pollTimer);
}

void AppState::stopPolling()
{
    if (!pollPause_)
        return;
    PollPause* pause = std::exchange(pollPause_, nullptr);
    pause->cancel();
    pause->deleteLater();
}

QCoro::Task<> AppState::pollLoop(QPointer<AppState> self, QPointer<PollPause> pause, std::shared_ptr<PollTimer> timer)
{
    const QPointer<PollPause> handle = pause;
    const auto cancelled = [handle] { return !handle || handle->isCancelled(); };
    // One refresh of the state, if it still exists; the loop never keeps it alive.
    const QPointer<AppState> state = self;
    const auto step = [state](QCoro::Task<> (AppState::*refresh)()) -> QCoro::Task<> {
        return state ? (state.data()->*refresh)() : []() -> QCoro::Task<> { co_return; }();
    };
    std::int64_t tick = 0;
    if (cancelled())
        co_return;
    for (;;) {
        std::vector<QCoro::Task<> (AppState::*)()> cycle{&AppState::refreshBalancesAsync, &AppState::refreshPricesAsync};
        if (tick % 4 == 0)
            cycle.push_back(&AppState::refreshBitcoinAsync);
        cycle.push_back(tick % 2 == 0 ? &AppState::refreshSolanaAsync : &AppState::refreshTronAsync);
        if (tick % 4 == 1)
            cycle.push_back(&AppState::refreshXRPLAsync);
        else if (tick % 4 == 3)
            cycle.push_back(&AppState::refreshTONAsync);
        for (auto refresh : cycle) {
            // A loop stopped by a lock, a deletion or a network change starts nothing more:
            // what it would fetch now belongs to a context that has ended.
            if (cancelled())
                co_return;
            // Awaited through a local: g++ 12 destroys temporaries of a co_await expression twice.
            auto running = step(refresh);
            co_await std::move(running);
        }
        ++tick;
        if (cancelled())
            co_return;
        QPointer<PollPause> waiting = handle;
        timer->schedule(std::chrono::duration_cast<std::chrono::milliseconds>(pollInterval), pause.data(), [waiting] {
            if (waiting)
                waiting->wake();
        });
        auto pauseEnds = pause->wait();
        co_await pauseEnds;
        if (cancelled())
            co_return;
    }
}

// --- network switches ---

template <class Service, class Net, class Value>
QCoro::Task<> AppState::switchChain(std::shared_ptr<Service> service, Net to, RefreshContext AppState::*context,
                                    void (AppState::*setNetworkField)(Net),
                                    void (AppState::*setBalancesField)(std::optional<Value>),
                                    QCoro::Task<> (AppState::*refresh)())
{
    QPointer self(this);
    auto target = std::move(service);
    const Net network = to;
    // Refreshes of the old network under way are cancelled now and dropped when they end.
    (this->*context).renew();
    const auto mine = (this->*context).generation();
    {
        auto step = offThread([target, network] { target->switchNetwork(network); });
        co_await std::move(step);
    }
    // A later switch (or a lock or deletion) came meanwhile: it owns the chain's fields now.
    if (!self || (this->*context).generation() != mine)
        co_return;
    // Refreshes started while the service was switching may have asked the old network.
    (this->*context).renew();
    (this->*setNetworkField)(network);
    (this->*setBalancesField)(std::nullopt);
    {
        auto step = (this->*refresh)();
        co_await std::move(step);
    }
}

QCoro::Task<> AppState::switchSolanaNetworkAsync(SolanaService::SOLNetwork to)
{
    return switchChain(services_.solanaService, to, &AppState::solContext_, &AppState::setSolNetwork,
                       &AppState::setSolBalances, &AppState::refreshSolanaAsync);
}

QCoro::Task<> AppState::switchTONNetworkAsync(TONService::TONNetwork to)
{
    return switchChain(services_.tonService, to, &AppState::tonContext_, &AppState::setTonNetwork,
                       &AppState::setTonBalancesState, &AppState::refreshTONAsync);
}

QCoro::Task<> AppState::switchTronNetworkAsync(TronService::TronNetwork to)
{
    return switchChain(services_.tronService, to, &AppState::tronContext_, &AppState::setTronNetwork,
                       &AppState::setTronBalances, &AppState::refreshTronAsync);
}

QCoro::Task<> AppState::switchXRPLNetworkAsync(XRPLService::XRPLNetwork to)
{
    return switchChain(services_.xrplService, to, &AppState::xrplContext_, &AppState::setXrplNetwork,
                       &AppState::setXrplBalances, &AppState::refreshXRPLAsync);
}

void AppState::changeBtcSwitching(int delta)
{
    const bool before = btcSwitching();
    btcSwitching_ += delta;
    if (before != btcSwitching())
        emit btcSwitchingChanged();
}

QCoro::Task<std::optional<std::string>> AppState::switchBitcoinNetworkAsync(BTCNetwork to, SecureString password)
{
    QPointer self(this);
    const BTCNetwork network = to;
    // Ends however the switch ends, also when the state has gone.
    struct Switching {
        QPointer<AppState> state;
        ~Switching()
        {
            if (state)
                state->changeBtcSwitching(-1);
        }
    };
    changeBtcSwitching(+1);
    const Switching switching{self};
    // The switch belongs to this wallet session: after a lock or deletion it rebuilds nothing.
    const std::stop_token session = session_.token();
    auto secret = std::make_shared<const SecureString>(std::move(password));
    auto keyManager = services_.keyManager;
    // Of the opened wallet only the phrase is kept, and only until the wallet is rebuilt.
    auto openedWork = offThread([keyManager, secret] {
        auto wallet = keyManager->unlock(secret->view());
        return std::make_shared<const SecureString>(std::move(wallet.mnemonic));
    });
    auto opened = co_await std::move(openedWork);
    secret.reset();
    if (!opened.value)
        co_return opened.error;
    auto phrase = *opened.value;
    opened.value.reset();
    if (!self || session.stop_requested())
        co_return std::nullopt;
    auto bitcoin = services_.bitcoin;
    auto switchedWork = offThread([bitcoin, phrase, network, session]() mutable {
        bitcoin->switchNetwork(network, phrase->view(), session);
        phrase.reset();
    });
    auto switched = co_await std::move(switchedWork);
    phrase.reset();
    if (!self || session.stop_requested())
        co_return std::nullopt;
    // The service left everything on the old network: so does what is published.
    if (!switched.value)
        co_return switched.error;
    renewBitcoinContext();
    setBtcNetwork(network);
    setBtcBalance(std::nullopt);
    {
        auto step = refreshBitcoinAsync();
        co_await std::move(step);
    }
    co_return std::nullopt;
}

// --- the send record ---

void AppState::recordSend(TransactionRecord record)
{
    history_.insert(history_.begin(), std::move(record));
    emit historyChanged();
    saveHistory();
}

void AppState::updateRecord(const std::string& hash, TransactionRecord::Status status)
{
    auto found = std::find_if(history_.begin(), history_.end(), [&](const auto& r) { return r.hash == hash; });
    if (found == history_.end())
        return;
    found->status = status;
    emit historyChanged();
    saveHistory();
}

void AppState::saveHistory() { setHistorySaveError(services_.historyStore->save(history_)); }

void AppState::setHistorySaveError(std::optional<std::string> error)
{
    // Announced when it changes only: a disk that stays full is said once, not at every send.
    if (historySaveError_ == error)
        return;
    historySaveError_ = std::move(error);
    emit historySaveErrorChanged();
}

QString AppState::historySaveErrorQml() const { return historySaveError_ ? qText(*historySaveError_) : QString(); }

// --- QML operations ---

QCoro::QmlTask AppState::refreshBalances() { return refreshBalancesAsync(); }
QCoro::QmlTask AppState::refreshPrices() { return refreshPricesAsync(); }
QCoro::QmlTask AppState::refreshBitcoin() { return refreshBitcoinAsync(); }
QCoro::QmlTask AppState::refreshSolana() { return refreshSolanaAsync(); }
QCoro::QmlTask AppState::refreshTron() { return refreshTronAsync(); }
QCoro::QmlTask AppState::refreshXRPL() { return refreshXRPLAsync(); }
QCoro::QmlTask AppState::refreshTON() { return refreshTONAsync(); }

namespace {
QCoro::Task<> nothing() { co_return; }
QCoro::Task<QString> messageTask(QCoro::Task<std::optional<std::string>> task)
{
    auto message = co_await std::move(task);
    co_return message ? QString::fromStdString(*message) : QString();
}
QCoro::Task<QString> immediateMessage(QString message) { co_return message; }
} // namespace

QCoro::QmlTask AppState::switchSolanaNetwork(const QString& name)
{
    auto network = SolanaService::SOLNetwork::fromRawValue(name.toStdString());
    return network ? switchSolanaNetworkAsync(*network) : nothing();
}

QCoro::QmlTask AppState::switchTONNetwork(const QString& name)
{
    auto network = TONService::TONNetwork::fromRawValue(name.toStdString());
    return network ? switchTONNetworkAsync(*network) : nothing();
}

QCoro::QmlTask AppState::switchTronNetwork(const QString& name)
{
    auto network = TronService::networkFromRawValue(name.toStdString());
    return network ? switchTronNetworkAsync(*network) : nothing();
}

QCoro::QmlTask AppState::switchXRPLNetwork(const QString& name)
{
    auto network = XRPLService::networkFromRawValue(name.toStdString());
    return network ? switchXRPLNetworkAsync(*network) : nothing();
}

QCoro::QmlTask AppState::switchBitcoinNetwork(const QString& name, const QString& password)
{
    auto network = BitcoinChain::networkFromRawValue(name.toStdString());
    if (!network)
        return immediateMessage(QStringLiteral("Unknown Bitcoin network."));
    return messageTask(switchBitcoinNetworkAsync(*network, secureText(password)));
}

QCoro::QmlTask AppState::unlock(const QString& password)
{
    return messageTask(unlockAsync(secureText(password)));
}

// --- QML forms ---

QString AppState::phaseText(Phase phase)
{
    switch (phase) {
    case Phase::onboarding:
        return QStringLiteral("onboarding");
    case Phase::locked:
        return QStringLiteral("locked");
    case Phase::unlocked:
        return QStringLiteral("unlocked");
    }
    return {};
}

QString AppState::phaseQml() const { return phaseText(phase_); }
QVariant AppState::addressQml() const { return optionalText(address_); }
QString AppState::networkQml() const { return qText(rawValue(network_)); }

void AppState::setNetworkQml(const QString& name)
{
    if (auto network = networkFromRawValue(name.toStdString()))
        setNetwork(*network);
}

QVariantMap AppState::balancesQml() const
{
    QVariantMap tokens;
    for (const auto& [symbol, amount] : balances_.tokenUnits)
        tokens.insert(QString::fromStdString(symbol), QString::fromStdString(bigint::toDecimal(amount)));
    return {{QStringLiteral("native"), QString::fromStdString(bigint::toDecimal(balances_.ethWei))},
            {QStringLiteral("tokens"), tokens}};
}

QVariant AppState::balanceErrorQml() const { return optionalText(balanceError_); }

QVariantList AppState::historyQml() const
{
    QVariantList list;
    for (const auto& record : history_) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(record.date.time_since_epoch()).count();
        list.push_back(QVariantMap{
            {QStringLiteral("id"), QString::fromStdString(record.id)},
            {QStringLiteral("hash"), QString::fromStdString(record.hash)},
            {QStringLiteral("tokenSymbol"), QString::fromStdString(record.tokenSymbol)},
            {QStringLiteral("tokenDecimals"), static_cast<qint64>(record.tokenDecimals)},
            {QStringLiteral("amountUnits"), QString::fromStdString(record.amountUnits)},
            {QStringLiteral("displayAmount"), QString::fromStdString(record.displayAmount())},
            {QStringLiteral("recipient"), QString::fromStdString(record.recipient)},
            {QStringLiteral("network"), qText(rawValue(record.network))},
            {QStringLiteral("status"), qText(statusText(record.status))},
            {QStringLiteral("date"), QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)},
            {QStringLiteral("explorerURL"), QString::fromStdString(record.explorerURL())},
        });
    }
    return list;
}

QVariantMap AppState::fiatPricesQml() const
{
    QVariantMap map;
    for (const auto& [symbol, price] : fiatPrices_)
        map.insert(QString::fromStdString(symbol), QString::fromStdString(price.toString()));
    return map;
}

QString AppState::fiatCurrencyQml() const { return QString::fromStdString(fiatCurrency_); }
void AppState::setFiatCurrencyQml(const QString& code) { setFiatCurrency(code.toStdString()); }

QVariant AppState::xrplBalancesQml() const
{
    if (!xrplBalances_)
        return {};
    const auto& b = *xrplBalances_;
    return QVariantMap{{QStringLiteral("drops"), units(b.drops)},
                       {QStringLiteral("reserveDrops"), units(b.reserveDrops)},
                       {QStringLiteral("spendableDrops"), units(b.spendableDrops())},
                       {QStringLiteral("rlusdValue"), QString::fromStdString(b.rlusdValue)},
                       {QStringLiteral("hasRLUSDTrustline"), b.hasRLUSDTrustline},
                       {QStringLiteral("accountExists"), b.accountExists}};
}
QVariant AppState::xrplAddressQml() const { return optionalText(xrplAddress_); }
QVariant AppState::xrplErrorQml() const { return optionalText(xrplError_); }
QString AppState::xrplNetworkQml() const { return qText(XRPLService::rawValue(xrplNetwork_)); }

QVariant AppState::tonBalancesStateQml() const
{
    if (!tonBalancesState_)
        return {};
    const auto& b = *tonBalancesState_;
    return QVariantMap{{QStringLiteral("nanotons"), units(b.nanotons)},
                       {QStringLiteral("usdtUnits"), units(b.usdtUnits)},
                       {QStringLiteral("deployed"), b.deployed}};
}
QVariant AppState::tonAddressQml() const { return optionalText(tonAddress_); }
QVariant AppState::tonErrorQml() const { return optionalText(tonError_); }
QString AppState::tonNetworkQml() const { return qText(tonNetwork_.rawValue()); }

QVariant AppState::tronBalancesQml() const
{
    if (!tronBalances_)
        return {};
    return QVariantMap{{QStringLiteral("trxSun"), units(tronBalances_->trxSun)},
                       {QStringLiteral("usdtUnits"), units(tronBalances_->usdtUnits)}};
}
QVariant AppState::tronAddressQml() const { return optionalText(tronAddress_); }
QVariant AppState::tronErrorQml() const { return optionalText(tronError_); }
QString AppState::tronNetworkQml() const { return qText(TronService::rawValue(tronNetwork_)); }

QVariant AppState::solBalancesQml() const
{
    if (!solBalances_)
        return {};
    return QVariantMap{{QStringLiteral("lamports"), units(solBalances_->lamports)},
                       {QStringLiteral("usdcUnits"), units(solBalances_->usdcUnits)}};
}
QVariant AppState::solAddressQml() const { return optionalText(solAddress_); }
QVariant AppState::solErrorQml() const { return optionalText(solError_); }
QString AppState::solNetworkQml() const { return qText(solNetwork_.rawValue()); }

QVariant AppState::btcBalanceQml() const
{
    if (!btcBalance_)
        return {};
    return QVariantMap{{QStringLiteral("confirmedSats"), units(btcBalance_->confirmedSats)},
                       {QStringLiteral("pendingSats"), units(btcBalance_->pendingSats)},
                       {QStringLiteral("totalSats"), units(btcBalance_->totalSats())}};
}
QVariant AppState::btcErrorQml() const { return optionalText(btcError_); }
QString AppState::btcNetworkQml() const { return qText(BitcoinChain::rawValue(btcNetwork_)); }

// --- assignments: every one announces itself ---

#define TARNWELL_SETTER(Name, field, Type, signal)                                                                  \
    void AppState::Name(Type value)                                                                                \
    {                                                                                                              \
        field = std::move(value);                                                                                  \
        emit signal();                                                                                             \
    }

TARNWELL_SETTER(setPhase, phase_, Phase, phaseChanged)
TARNWELL_SETTER(setAddress, address_, std::optional<std::string>, addressChanged)
TARNWELL_SETTER(setBalances, balances_, Balances, balancesChanged)
TARNWELL_SETTER(setBalancesLoaded, balancesLoaded_, bool, balancesLoadedChanged)
TARNWELL_SETTER(setBalanceError, balanceError_, std::optional<std::string>, balanceErrorChanged)
TARNWELL_SETTER(setHistory, history_, std::vector<TransactionRecord>, historyChanged)
TARNWELL_SETTER(setFiatPrices, fiatPrices_, FiatPrices, fiatPricesChanged)
TARNWELL_SETTER(setXrplBalances, xrplBalances_, std::optional<XRPLService::XRPLBalances>, xrplBalancesChanged)
TARNWELL_SETTER(setXrplAddress, xrplAddress_, std::optional<std::string>, xrplAddressChanged)
TARNWELL_SETTER(setXrplError, xrplError_, std::optional<std::string>, xrplErrorChanged)
TARNWELL_SETTER(setXrplNetwork, xrplNetwork_, XRPLService::XRPLNetwork, xrplNetworkChanged)
TARNWELL_SETTER(setTonBalancesState, tonBalancesState_, std::optional<TONService::TONBalances>,
                tonBalancesStateChanged)
TARNWELL_SETTER(setTonAddress, tonAddress_, std::optional<std::string>, tonAddressChanged)
TARNWELL_SETTER(setTonError, tonError_, std::optional<std::string>, tonErrorChanged)
TARNWELL_SETTER(setTonNetwork, tonNetwork_, TONService::TONNetwork, tonNetworkChanged)
TARNWELL_SETTER(setTronBalances, tronBalances_, std::optional<TronService::TronBalances>, tronBalancesChanged)
TARNWELL_SETTER(setTronAddress, tronAddress_, std::optional<std::string>, tronAddressChanged)
TARNWELL_SETTER(setTronError, tronError_, std::optional<std::string>, tronErrorChanged)
TARNWELL_SETTER(setTronNetwork, tronNetwork_, TronService::TronNetwork, tronNetworkChanged)
TARNWELL_SETTER(setSolBalances, solBalances_, std::optional<SolanaService::SOLBalances>, solBalancesChanged)
TARNWELL_SETTER(setSolAddress, solAddress_, std::optional<std::string>, solAddressChanged)
TARNWELL_SETTER(setSolError, solError_, std::optional<std::string>, solErrorChanged)
TARNWELL_SETTER(setSolNetwork, solNetwork_, SolanaService::SOLNetwork, solNetworkChanged)
TARNWELL_SETTER(setBtcBalance, btcBalance_, std::optional<BTCBalance>, btcBalanceChanged)
TARNWELL_SETTER(setBtcSyncing, btcSyncing_, bool, btcSyncingChanged)
TARNWELL_SETTER(setBtcError, btcError_, std::optional<std::string>, btcErrorChanged)
TARNWELL_SETTER(setBtcNetwork, btcNetwork_, BTCNetwork, btcNetworkChanged)

#undef TARNWELL_SETTER

} // namespace tarnwell
