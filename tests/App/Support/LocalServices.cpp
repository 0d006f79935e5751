#include "App/Support/LocalServices.h"

#include "App/Desktop/PollTimer.h"
#include "App/Support/FakeBitcoinBackend.h"
#include "App/Support/LocalRun.h"
#include "Chains/Ethereum/Network.h"
#include "Platform/Preferences.h"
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
    for (EvmNetwork network : allNetworks())
        if (!prefs->value(rpcOverrideKey(network))) prefs->set(rpcOverrideKey(network), base + "/evm");
    if (!s.http) s.http = std::make_shared<LoopbackOnlyHttp>();
    if (!s.clock) s.clock = clock;
    if (!s.historyStore) s.historyStore = std::make_shared<HistoryStore>(folder / "history.json");
    if (!s.priceService)
        s.priceService = std::make_shared<PriceService>(folder / "prices.json", s.http, clock, base + "/price");
    if (!s.solanaService)
        s.solanaService = std::make_shared<SolanaService>(
            s.http, prefs, SolanaService::Endpoints{base + "/sol/main", base + "/sol/mainfb", base + "/sol/dev"});
    if (!s.tronService)
        s.tronService = std::make_shared<TronService>(s.http, prefs, clock,
                                                      TronService::Endpoints{base + "/tron/main", base + "/tron/nile"});
    if (!s.xrplService)
        s.xrplService = std::make_shared<XRPLService>(
            prefs, s.http, XRPLService::Endpoints{{base + "/xrpl/main"}, {base + "/xrpl/test"}});
    if (!s.tonService)
        s.tonService = std::make_shared<TONService>(s.http, prefs, clock,
                                                    TONService::Endpoints{base + "/ton/main", base + "/ton/test"});
    if (!s.bitcoin) s.bitcoin = FakeBitcoinBackend::idle();
    if (!s.pollTimer) s.pollTimer = std::make_shared<IdlePollTimer>();
    if (s.dataFolder.empty()) s.dataFolder = folder;
    return s;
}

} // namespace tarnwell::testing
