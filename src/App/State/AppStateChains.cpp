#include "App/State/AppState.h"

#include "App/OffThread.h"
#include "App/State/ChainServices.h"
#include "App/State/LiveFrames.h"

#include <utility>

// Note on the coroutines below: their lambdas capture plain copies of locals, and every awaited
// task or future is a named local first. g++ 12 mishandles parameters and init-captures inside
// coroutine lambdas and destroys temporaries of a co_await expression twice.

namespace tarnwell {

// --- each chain's entry ---

template <class Entry>
class AppState::EntryState final : public Entry::State {
public:
    EntryState(AppState& app, Entry& entry, typename Entry::Network initial)
        : Entry::State(initial), app_(app), entry_(entry)
    {
    }
    QCoro::Task<> refresh() override { return app_.refreshChain(entry_); }
    QCoro::Task<> switchTo(typename Entry::Network to) override { return app_.switchChain(entry_, to); }

private:
    AppState& app_;
    Entry& entry_;
};

void AppState::makeChains()
{
    [this]<std::size_t... Index>(std::index_sequence<Index...>)
    {
        const auto make = [this]<class Entry>(Entry& entry, auto service, typename Entry::Network first) {
            entry.service = std::move(service);
            entry.state = std::make_unique<EntryState<Entry>>(*this, entry, first);
        };
        (make(std::get<Index>(chains_), std::move(std::get<Index>(services_.chains)),
              std::get<Index>(chainTable).first),
         ...);
    }
    (std::make_index_sequence<chainCount>{});
}

// --- refreshes and switches ---
// A refresh takes its context's token and ticket when it starts and publishes only while the
// token holds and no later-started run of it has published.

template <ServiceEntry Entry>
QCoro::Task<> AppState::refreshChain(Entry& entry)
{
    const LiveFrames::Guard frame;
    auto target = entry.service;
    if (!target->isConfigured()) co_return;
    QPointer self(this);
    RefreshContext& context = entry.context;
    auto& state = *entry.state;
    const std::stop_token stop = context.token();
    const auto ticket = context.begin();
    auto fetchedWork = offThread([target, stop] { return target->fetchBalances(stop); });
    auto fetched = co_await std::move(fetchedWork);
    if (!self || stop.stop_requested() || !context.admit(ticket)) co_return;
    if (fetched.value) {
        state.setBalances(std::move(*fetched.value));
        state.setError(std::nullopt);
    } else {
        state.setError(fetched.error);
    }
}

template <ServiceEntry Entry>
QCoro::Task<> AppState::switchChain(Entry& entry, typename Entry::Network to)
{
    const LiveFrames::Guard frame;
    QPointer self(this);
    auto target = entry.service;
    const typename Entry::Network network = to;
    RefreshContext& context = entry.context;
    auto& state = *entry.state;
    // Refreshes of the old network under way are cancelled now and dropped when they end.
    context.renew();
    const auto mine = context.generation();
    {
        auto step = offThread([target, network] { target->switchNetwork(network); });
        co_await std::move(step);
    }
    // A later switch (or a lock or deletion) came meanwhile: it owns the chain's fields now.
    if (!self || context.generation() != mine) co_return;
    // Refreshes started while the service was switching may have asked the old network.
    context.renew();
    notePreferencesSave(); // the service stored the choice
    state.setNetwork(network);
    state.setBalances(std::nullopt);
    {
        auto step = state.refresh();
        co_await std::move(step);
    }
}

// Bitcoin's switch takes the password (switchBitcoinNetworkAsync): a pick runs none.
QCoro::Task<> AppState::switchChain(BitcoinEntry&, btc::Network)
{
    const LiveFrames::Guard frame;
    co_return;
}

// --- the chain screens' sends ---

template <class Self>
auto* AppState::sendOf(Self& self, const ChainState& chain)
{
    std::conditional_t<std::is_const_v<Self>, const ChainSend*, ChainSend*> found = nullptr;
    forEachChain(self, [&](auto& entry) {
        if (entry.state.get() == &chain) found = &entry.send;
    });
    return found;
}

bool AppState::chainSendRunning(const ChainState& chain) const
{
    const ChainSend* send = sendOf(*this, chain);
    return send && send->running;
}

void AppState::setChainSendRunning(const ChainState& chain, bool running)
{
    ChainSend* send = sendOf(*this, chain);
    if (!send || send->running == running) return;
    send->running = running;
    emit chainSendsChanged();
}

void AppState::keepChainSendOutcome(const ChainState& chain, SendOutcome outcome, unsigned long long wallet)
{
    ChainSend* send = sendOf(*this, chain);
    if (!send || wallet != walletGeneration_) return;
    send->kept = std::move(outcome);
    emit chainSendsChanged();
}

std::optional<SendOutcome> AppState::takeChainSendOutcome(const ChainState& chain)
{
    ChainSend* send = sendOf(*this, chain);
    if (!send || !send->kept) return std::nullopt;
    std::optional<SendOutcome> outcome = std::exchange(send->kept, std::nullopt);
    emit chainSendsChanged();
    return outcome;
}

} // namespace tarnwell
