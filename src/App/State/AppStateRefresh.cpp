#include "App/State/AppState.h"

#include "App/OffThread.h"
#include "App/State/ChainServices.h"
#include "App/State/LiveFrames.h"
#include "App/State/PollPause.h"
#include "Chains/Ethereum/EvmRpcClient.h"
#include "Chains/Ethereum/Token.h"
#include "Services/BalanceService.h"
#include "Services/PriceService.h"

#include <QPromise>
#include <algorithm>

// Note on the coroutines below: their lambdas capture plain copies of locals, and every awaited
// task or future is a named local first. g++ 12 mishandles parameters and init-captures inside
// coroutine lambdas and destroys temporaries of a co_await expression twice.

namespace tarnwell {

// --- the Bitcoin sync's own context ---

struct AppState::BitcoinRun {
    QPromise<void> ended;
    bool over = false;
    void end()
    {
        if (std::exchange(over, true)) return;
        ended.finish();
    }
};

void AppState::renewBitcoinContext()
{
    BitcoinEntry& bitcoin = entry<btc::Network>(*this);
    bitcoin.context.renew();
    // The scan under way belongs to the old context: it no longer counts as this one's sync.
    if (auto run = std::exchange(btcRun_, nullptr)) {
        bitcoin.state->setSyncing(false);
        run->end();
    }
}

// --- refreshes ---
// Each takes its context's token and ticket when it starts and publishes only while the token
// holds and no later-started run of it has published: a result or failure for an old network,
// currency or wallet session, or older than the one shown, is dropped unseen.

QCoro::Task<> AppState::refreshBalancesAsync()
{
    const LiveFrames::Guard frame;
    if (!address_) co_return;
    QPointer self(this);
    std::shared_ptr<EvmRpcClient> client = rpc();
    const std::string address = *address_;
    const EvmNetwork network = network_;
    const std::stop_token stop = evmContext_.token();
    const auto ticket = evmContext_.begin();
    auto fetchedWork =
        offThread([client, address, network, stop] { return BalanceService::fetch(address, network, *client, stop); });
    auto fetched = co_await std::move(fetchedWork);
    if (!self || stop.stop_requested() || !evmContext_.admit(ticket)) co_return;
    // A custom endpoint of another chain was passed over: the person learns that it is not used,
    // apart from what the endpoints asked in its place gave, balances or their failure.
    setEndpointPassedOver(client->firstEndpointRefusal());
    if (fetched.value) {
        setBalances(std::move(*fetched.value));
        setBalancesLoaded(true);
        setBalanceError(std::nullopt);
    } else {
        setBalanceError(fetched.error);
    }
}

void AppState::refreshBalances()
{
    refreshBalancesAsync(); // not awaited: the state ends it on its own
}

std::vector<std::string> AppState::priceSymbols() const
{
    std::vector<std::string> symbols;
    for (const auto& token : Token::available(network_)) symbols.push_back(token.symbol);
    symbols.push_back(networkConfig(network_).nativeSymbol);
    for (const char* fixed : {"BTC", "SOL", "TRX", "USDT", "XRP", "TON"}) symbols.emplace_back(fixed);
    return symbols;
}

QCoro::Task<> AppState::refreshPricesAsync()
{
    const LiveFrames::Guard frame;
    if (!pricesEnabled_) co_return;
    const std::vector<std::string> symbols = priceSymbols();

    QPointer self(this);
    auto service = services_.priceService;
    const std::string fiat = fiatCurrency_;
    const std::stop_token stop = priceContext_.token();
    const auto ticket = priceContext_.begin();
    auto answeredWork = offThread([service, symbols, fiat, stop] { return service->prices(symbols, fiat, stop); });
    auto answered = co_await std::move(answeredWork);
    if (!self || stop.stop_requested() || !priceContext_.admit(ticket)) co_return;
    setFiatPrices(answered.value ? std::move(*answered.value) : std::map<std::string, Decimal>{});
}

// Bitcoin's refresh is a scan, which later refreshes wait for rather than queue more.
QCoro::Task<> AppState::refreshChain(BitcoinEntry& entry)
{
    const LiveFrames::Guard frame;
    auto bitcoin = entry.service;
    auto& state = *entry.state;
    if (!bitcoin->isConfigured()) co_return;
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
    state.setSyncing(true);
    const std::stop_token stop = entry.context.token();
    // The state is gone, or its context changed (which ended the run already): nothing to publish.
    const auto overtaken = [&] { return !self || stop.stop_requested() || btcRun_ != run; };
    if (!state.balances()) {
        // A wallet scanned before has a balance in its database: it shows while the sync runs.
        auto storedWork = offThread([bitcoin]() -> std::optional<BitcoinBackend::Balance> {
            if (!bitcoin->hasScanned()) return std::nullopt;
            return bitcoin->balance();
        });
        auto stored = co_await std::move(storedWork);
        if (overtaken()) {
            run->end();
            co_return;
        }
        if (stored.value && *stored.value && !state.balances()) state.setBalances(**stored.value);
    }
    struct Synced {
        std::optional<BitcoinBackend::Balance> balance;
        std::string error;
    };
    auto syncedWork = offThread([bitcoin, stop] {
        Synced result;
        try {
            bitcoin->sync(stop);
            result.balance = bitcoin->balance();
        } catch (const std::exception& error) {
            result.error = error.what();
        }
        return result;
    });
    auto synced = co_await std::move(syncedWork);
    if (overtaken()) {
        run->end();
        co_return;
    }
    btcRun_.reset();
    notePreferencesSave(); // a first full scan stores its flag
    if (synced.value && synced.value->balance) {
        state.setBalances(*synced.value->balance);
        state.setError(std::nullopt);
    } else {
        state.setError(synced.value ? synced.value->error : synced.error);
    }
    state.setSyncing(false);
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
    if (!pollPause_) return;
    PollPause* pause = std::exchange(pollPause_, nullptr);
    pause->cancel();
    pause->deleteLater();
}

std::vector<AppState::Refresh> AppState::pollCycle(std::int64_t cycle)
{
    std::vector<Refresh> refreshes{&AppState::refreshBalancesAsync, &AppState::refreshPricesAsync};
    [&]<std::size_t... Index>(std::index_sequence<Index...>)
    {
        const auto add = [&]<std::size_t At>(std::integral_constant<std::size_t, At>) {
            if (!std::get<At>(chainTable).poll.includes(cycle)) return;
            refreshes.emplace_back([](AppState& app) { return std::get<At>(app.chains_).state->refresh(); });
        };
        (add(std::integral_constant<std::size_t, Index>{}), ...);
    }
    (std::make_index_sequence<chainCount>{});
    return refreshes;
}

QCoro::Task<> AppState::pollLoop(QPointer<AppState> self, QPointer<PollPause> pause, std::shared_ptr<PollTimer> timer)
{
    const LiveFrames::Guard frame;
    const QPointer<PollPause> handle = pause;
    const auto cancelled = [handle] { return !handle || handle->isCancelled(); };
    // One refresh of the state, if it still exists; the loop never keeps it alive.
    const QPointer<AppState> state = self;
    const auto step = [state](const Refresh& refresh) -> QCoro::Task<> {
        return state ? refresh(*state.data()) : []() -> QCoro::Task<> { co_return; }();
    };
    std::int64_t tick = 0;
    if (cancelled()) co_return;
    for (;;) {
        const std::vector<Refresh> cycle = pollCycle(tick);
        for (const Refresh& refresh : cycle) {
            // A loop stopped by a lock, a deletion or a network change starts nothing more:
            // what it would fetch now belongs to a context that has ended.
            if (cancelled()) co_return;
            // Awaited through a local: g++ 12 destroys temporaries of a co_await expression twice.
            auto running = step(refresh);
            co_await std::move(running);
        }
        ++tick;
        if (cancelled()) co_return;
        QPointer<PollPause> waiting = handle;
        timer->schedule(std::chrono::duration_cast<std::chrono::milliseconds>(pollInterval), pause.data(), [waiting] {
            if (waiting) waiting->wake();
        });
        auto pauseEnds = pause->wait();
        co_await pauseEnds;
        if (cancelled()) co_return;
    }
}

} // namespace tarnwell
