/*
 * Builds AppServices for the screen tests in which every service the caller did not supply talks
 * only to a local server or stays idle. localServices fills the common pieces first, then passes
 * the chain services to fillLocalChains, then fills the poll timer and the data folder. Each step
 * fills only an empty slot, so a test can pass in its own service.
 */
#include "App/Support/LocalServices.h"

#include "App/Desktop/PollTimer.h"
#include "App/Support/FakeBitcoinBackend.h"
#include "App/Support/LocalRun.h"
#include "Chains/Ethereum/Network.h"
#include "Platform/Preferences.h"
#include "Services/BitcoinService.h"
#include "Services/HistoryStore.h"
#include "Services/PriceService.h"
#include "Services/SolanaService.h"
#include "Services/TONService.h"
#include "Services/TronService.h"
#include "Services/XRPLService.h"

namespace tarnwell::testing {

namespace {

// Poll pauses that never end: the tests drive every refresh themselves.
class IdlePollTimer : public PollTimer {
public:
    void schedule(std::chrono::milliseconds, QObject*, std::function<void()>) override { }
};

} // namespace

AppServices localServices(AppServices s, const std::string& base, const std::filesystem::path& folder,
                          const std::shared_ptr<Preferences>& prefs, std::shared_ptr<FakeClock> clock)
{
    if (!s.preferences) s.preferences = prefs;
    // An override that is already set survives; only networks without one get `base`/evm.
    for (EvmNetwork network : allNetworks())
        if (!prefs->value(rpcOverrideKey(network))) prefs->set(rpcOverrideKey(network), base + "/evm");
    if (!s.http) s.http = std::make_shared<LoopbackOnlyHttp>();
    if (!s.clock) s.clock = clock;
    if (!s.historyStore) s.historyStore = std::make_shared<HistoryStore>(folder / "history.json");
    if (!s.priceService)
        s.priceService = std::make_shared<PriceService>(folder / "prices.json", s.http, clock, base + "/price");
    // This idle wallet goes in before fillLocalChains runs, so that function's Bitcoin branch
    // builds nothing here. It builds a real one only when fillLocalChains is called on its own.
    if (!s.service<btc::Network>()) s.service<btc::Network>() = FakeBitcoinBackend::idle();
    fillLocalChains(s, [&base](const std::string& path) { return base + path; });
    if (!s.pollTimer) s.pollTimer = std::make_shared<IdlePollTimer>();
    // This is filled after fillLocalChains; of the services built there, only Bitcoin reads it,
    // and that slot is already set by this point.
    if (s.dataFolder.empty()) s.dataFolder = folder;
    return s;
}

void fillLocalChains(AppServices& s, const LocalEndpoint& at)
{
    auto& bitcoin = s.service<btc::Network>();
    if (!bitcoin)
        bitcoin = makeBitcoinBackend(
            std::make_shared<BitcoinService>(s.dataFolder, s.http, s.preferences, s.clock, at("/btc"), at("/btc")));
    auto& solana = s.service<sol::Network>();
    // Solana takes three URLs: main, the main fallback and dev.
    if (!solana)
        solana = std::make_shared<SolanaService>(
            s.http, s.preferences, SolanaService::Endpoints{at("/sol/main"), at("/sol/mainfb"), at("/sol/dev")});
    auto& tron = s.service<tron::Network>();
    if (!tron)
        tron = std::make_shared<TronService>(s.http, s.preferences, s.clock,
                                             TronService::Endpoints{at("/tron/main"), at("/tron/nile")});
    auto& xrpl = s.service<xrpl::Network>();
    if (!xrpl)
        xrpl = std::make_shared<XRPLService>(s.preferences, s.http,
                                             XRPLService::Endpoints{{at("/xrpl/main")}, {at("/xrpl/test")}});
    auto& ton = s.service<ton::Network>();
    if (!ton)
        ton = std::make_shared<TONService>(s.http, s.preferences, s.clock,
                                           TONService::Endpoints{at("/ton/main"), at("/ton/test")});
}

} // namespace tarnwell::testing
