#pragma once

#include "App/Screens/Chains/ChainScreenController.h"
#include "App/Screens/Chains/PreparedSend.h"

namespace tarnwell {

// A chain screen of one chain, typed: its state object (`State`, a ChainStateOf of the
// chain's network and balances, as `app.chain<sol::Network>()` returns it) and its prepared send
// (`Prepared`, the service's). A chain's controller derives from it and reads its chain
// through it; the untyped flow is ChainScreenController's.
//
// It declares no QObject of its own (moc takes no templates), so QML knows a chain's
// controller as a ChainScreenController: the controller names that base for moc alone
// (`#ifdef Q_MOC_RUN`), the type registrar reads it from there.
template <class State, class Prepared>
class ChainScreenOf : public ChainScreenController, public PreparedSend<Prepared> {
public:
    using Balances = typename State::Balances;

protected:
    // `state` is the chain's accessor on the central state (`&AppState::chain<sol::Network>`).
    ChainScreenOf(State& (AppState::*state)(), Shape shape, QObject* parent)
        : ChainScreenController([state](AppState& app) -> ChainState& { return (app.*state)(); }, shape, parent)
    {
    }

    // The chain's state on the handed central state; none without one.
    const State* chain() const { return static_cast<const State*>(chainState()); }
    // Its balances as the screen shows them: those of the last refresh, all 0 while none are known.
    Balances shownBalances() const
    {
        const State* state = chain();
        return state && state->balances() ? *state->balances() : Balances{};
    }

private:
    const AnyPreparedSend& preparedSend() const final { return *this; }
};

} // namespace tarnwell
