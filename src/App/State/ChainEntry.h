#pragma once

#include "App/SendOutcome.h"
#include "App/State/ChainState.h"
#include "App/State/RefreshContext.h"

#include <memory>
#include <optional>

namespace tarnwell {

// A chain screen's send as the central state keeps it: a screen goes with its sheet while its
// send runs, and the chain's next screen shows how it ended.
struct ChainSend {
    bool running = false;
    // The last send's outcome, held until a screen of the chain takes it.
    std::optional<SendOutcome> kept;
};

// One chain in the central state: its service, the context its refreshes run under (the
// wallet session and the chain's network), its published state and its screen's send.
// `AppState` holds one per row of the chain table (ChainTable.h): it makes the state, whose
// refresh and switch run through the entry, and sets up, refreshes, switches and clears every
// chain by walking its entries. Only a declaration of the service is needed here.
template <ChainNetwork Net, class TheService, class Base = ChainState>
struct ChainEntry {
    using Network = Net;
    using Service = TheService;
    using State = ChainStateOf<Net, TheService, Base>;

    std::shared_ptr<TheService> service;
    RefreshContext context;
    std::unique_ptr<State> state;
    ChainSend send;
};

// An entry whose service has the shape ChainService states: every chain's but Bitcoin's, whose
// steps are its own.
template <class Entry>
concept ServiceEntry = ChainService<typename Entry::Service, typename Entry::Network>;

} // namespace tarnwell
