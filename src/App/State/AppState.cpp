#include "App/State/AppState.h"

#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Paths.h"
#include "Platform/Preferences.h"
#include "Services/HistoryStore.h"
#include "Services/NetworkRPC.h"
#include "Services/PriceService.h"
#include "Services/RPCService.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace tarnwell {

namespace {

AppState* theInstance = nullptr;

} // namespace

AppServices AppServices::withDefaults() &&
{
    if (!keyManager) keyManager = std::make_shared<KeyManager>();
    if (!historyStore) historyStore = std::make_shared<HistoryStore>();
    if (!preferences) preferences = defaultPreferences();
    if (!http) http = defaultHttpClient();
    if (!clock) clock = systemClock();
    if (dataFolder.empty()) dataFolder = paths::dataFolder();
    if (!priceService) priceService = std::make_shared<PriceService>(std::filesystem::path{}, http, clock);
    if (!bitcoin) bitcoin = makeBitcoinBackend(dataFolder, http, preferences, clock);
    if (!solanaService) solanaService = std::make_shared<SolanaService>(http, preferences);
    if (!tronService) tronService = std::make_shared<TronService>(http, preferences, clock);
    if (!xrplService) xrplService = std::make_shared<XRPLService>(preferences, http);
    if (!tonService) tonService = std::make_shared<TONService>(http, preferences, clock);
    if (!pollTimer) pollTimer = std::make_shared<QtPollTimer>();
    return std::move(*this);
}

AppState::AppState(AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services).withDefaults())
{
    // Reading only: nothing here writes a preference, starts work or asks the network.
    const auto& prefs = *services_.preferences;
    if (auto stored = prefs.text(networkKey)) network_ = networkFromRawValue(*stored).value_or(EvmNetwork::baseSepolia);
    phase_ = services_.keyManager->hasVault() ? Phase::Locked : Phase::Onboarding;
    history_ = services_.historyStore->load();
    pricesEnabled_ = prefs.boolean(PriceService::enabledKey).value_or(true);
    fiatCurrency_ = prefs.text(PriceService::fiatKey).value_or("USD");
    bitcoin_->setRefresh([this] { return refreshBitcoinAsync(); });
    solana_->setRefresh([this] { return refreshSolanaAsync(); });
    solana_->setSwitch([this](sol::Network to) { return switchSolanaNetworkAsync(to); });
    ton_->setRefresh([this] { return refreshTONAsync(); });
    ton_->setSwitch([this](ton::Network to) { return switchTONNetworkAsync(to); });
    tron_->setRefresh([this] { return refreshTronAsync(); });
    tron_->setSwitch([this](tron::Network to) { return switchTronNetworkAsync(to); });
    xrpl_->setRefresh([this] { return refreshXRPLAsync(); });
    xrpl_->setSwitch([this](xrpl::Network to) { return switchXRPLNetworkAsync(to); });
}

AppState::~AppState()
{
    // Work still under way publishes nothing and ends early where it can.
    renewSession();
    priceContext_.renew();
    stopPolling();
    if (theInstance == this) theInstance = nullptr;
}

AppState* AppState::instance() { return theInstance; }
void AppState::setInstance(AppState* state) { theInstance = state; }

AppState* AppState::create(QQmlEngine*, QJSEngine*)
{
    // The state outlives every engine that shows it.
    if (theInstance) QJSEngine::setObjectOwnership(theInstance, QJSEngine::CppOwnership);
    return theInstance;
}

bool AppState::chainSendRunning(std::string_view chain) const { return chainSendsRunning_.contains(chain); }

void AppState::setChainSendRunning(std::string_view chain, bool running)
{
    const auto found = chainSendsRunning_.find(chain);
    if (running == (found != chainSendsRunning_.end())) return;
    if (running)
        chainSendsRunning_.emplace(chain);
    else
        chainSendsRunning_.erase(found);
    emit chainSendsChanged();
}

void AppState::keepChainSendOutcome(std::string_view chain, SendOutcome outcome, unsigned long long wallet)
{
    if (wallet != walletGeneration_) return;
    chainSendOutcomes_.insert_or_assign(std::string(chain), std::move(outcome));
    emit chainSendsChanged();
}

std::optional<SendOutcome> AppState::takeChainSendOutcome(std::string_view chain)
{
    const auto found = chainSendOutcomes_.find(chain);
    if (found == chainSendOutcomes_.end()) return std::nullopt;
    SendOutcome outcome = std::move(found->second);
    chainSendOutcomes_.erase(found);
    emit chainSendsChanged();
    return outcome;
}

std::shared_ptr<BitcoinService> AppState::bitcoinService() const { return services_.bitcoin->service(); }

std::unique_ptr<RPCService> AppState::rpc() const
{
    return networkRPC(network_, *services_.preferences, services_.http, services_.clock, endpointChains_);
}

} // namespace tarnwell
