/*
 * Builds the one shared state and serves its simplest members. Missing services are filled with
 * production defaults, and construction then only reads the stored network, lock phase, history
 * and fiat settings. The destructor cancels running work and stops polling. A file-local pointer
 * is shared by instance, setInstance and create; create hands QML whatever was set beforehand.
 * Setters made by one macro assign a field and then always emit its signal. rpc and makeRPC build
 * JSON-RPC clients that all share endpointChains_.
 */
#include "App/State/AppState.h"
#include "App/State/AppStateAmounts.h"
#include "App/State/ChainServices.h"

#include "Chains/Ethereum/EvmRpcClient.h"
#include "Chains/Ethereum/NetworkRPC.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Paths.h"
#include "Platform/Preferences.h"
#include "Services/HistoryStore.h"
#include "Services/PriceService.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace tarnwell {

namespace {

// Stays null until setInstance is called. The destructor clears it only while it still points at
// the dying state, so a replacement set since is kept.
AppState* theInstance = nullptr;

} // namespace

// Fields a caller already filled are kept. The transport, clock, preferences and data folder are
// filled first, so the price service and the chain services built below get the same ones as the
// JSON-RPC clients.
AppServices AppServices::withDefaults() &&
{
    if (!keyManager) keyManager = std::make_shared<KeyManager>();
    if (!historyStore) historyStore = std::make_shared<HistoryStore>();
    if (!preferences) preferences = defaultPreferences();
    if (!http) http = defaultHttpClient();
    if (!clock) clock = systemClock();
    if (dataFolder.empty()) dataFolder = paths::dataFolder();
    if (!priceService) priceService = std::make_shared<PriceService>(std::filesystem::path{}, http, clock);
    if (!service<btc::Network>()) service<btc::Network>() = makeBitcoinBackend(dataFolder, http, preferences, clock);
    if (!service<sol::Network>()) service<sol::Network>() = std::make_shared<SolanaService>(http, preferences);
    if (!service<tron::Network>()) service<tron::Network>() = std::make_shared<TronService>(http, preferences, clock);
    if (!service<xrpl::Network>()) service<xrpl::Network>() = std::make_shared<XRPLService>(preferences, http);
    if (!service<ton::Network>()) service<ton::Network>() = std::make_shared<TONService>(http, preferences, clock);
    if (!pollTimer) pollTimer = std::make_shared<QtPollTimer>();
    return std::move(*this);
}

AppState::AppState(AppServices services, QObject* parent)
    : WalletContext(parent),
      services_(std::move(services).withDefaults()),
      endpointChains_(std::make_shared<EndpointChains>()),
      amounts_(std::make_unique<Amounts>())
{
    // Reading only: nothing here writes a preference, starts work or asks the network.
    const auto& prefs = *services_.preferences;
    // No stored value keeps the member's default. A stored value that networkFromRawValue cannot
    // read falls back to baseSepolia.
    if (auto stored = prefs.text(networkKey)) network_ = networkFromRawValue(*stored).value_or(EvmNetwork::baseSepolia);
    // A fresh state is never Unlocked: an existing vault makes it Locked, no vault means first-run
    // onboarding.
    phase_ = services_.keyManager->hasVault() ? Phase::Locked : Phase::Onboarding;
    history_ = services_.historyStore->load();
    pricesEnabled_ = prefs.boolean(PriceService::enabledKey).value_or(true);
    fiatCurrency_ = prefs.text(PriceService::fiatKey).value_or("USD");
    // Runs last because it moves each chain's service out of services_.chains into that chain's
    // entry, leaving those slots empty.
    makeChains();
}

AppState::~AppState()
{
    // Work still under way publishes nothing and ends early where it can.
    renewSession();
    // The price context is renewed separately because its work follows the network, fiat currency
    // and on/off setting, not the session.
    priceContext_.renew();
    stopPolling();
    if (theInstance == this) theInstance = nullptr;
}

AppState* AppState::instance() { return theInstance; }
void AppState::setInstance(AppState* state) { theInstance = state; }

// Both engines are ignored, and this returns null if setInstance was not called first. C++
// ownership keeps the JavaScript engine's garbage collector from deleting the state.
AppState* AppState::create(QQmlEngine*, QJSEngine*)
{
    // The state outlives every engine that shows it.
    if (theInstance) QJSEngine::setObjectOwnership(theInstance, QJSEngine::CppOwnership);
    return theInstance;
}

const Balances& AppState::balances() const { return amounts_->balances; }
const AppState::FiatPrices& AppState::fiatPrices() const { return amounts_->fiatPrices; }

// --- assignments ---

#define TARNWELL_SETTER(Name, field, Type, signal)                                                                     \
    void AppState::Name(Type value)                                                                                    \
    {                                                                                                                  \
        field = std::move(value);                                                                                      \
        emit signal();                                                                                                 \
    }

// Each setter moves the value in and emits even when nothing changed. The balance and price
// setters write through amounts_.
TARNWELL_SETTER(setPhase, phase_, Phase, phaseChanged)
TARNWELL_SETTER(setAddress, address_, std::optional<std::string>, addressChanged)
TARNWELL_SETTER(setBalances, amounts_->balances, Balances, balancesChanged)
TARNWELL_SETTER(setBalancesLoaded, balancesLoaded_, bool, balancesLoadedChanged)
TARNWELL_SETTER(setBalanceError, balanceError_, std::optional<std::string>, balanceErrorChanged)
TARNWELL_SETTER(setEndpointPassedOver, endpointPassedOver_, std::optional<std::string>, endpointPassedOverChanged)
TARNWELL_SETTER(setHistory, history_, std::vector<TransactionRecord>, historyChanged)
TARNWELL_SETTER(setFiatPrices, amounts_->fiatPrices, FiatPrices, fiatPricesChanged)

#undef TARNWELL_SETTER

std::unique_ptr<EvmRpcClient> AppState::rpc() const
{
    // Each call builds a new client for network_ as it is at that moment.
    return networkRPC(network_, *services_.preferences, services_.http, services_.clock, endpointChains_);
}

std::shared_ptr<EvmRpcClient> AppState::makeRPC(EvmNetwork network) const
{
    // The state's own clients carry its transport, clock and what its endpoints said.
    return networkRPC(network, *services_.preferences, services_.http, services_.clock, endpointChains_);
}

// What QML reads of the published fields.
QString AppState::preferencesSaveErrorQml() const
{
    // The stored UTF-8 text is converted with its explicit size. With no error this returns an
    // empty QString, which QML reads as no failure.
    return preferencesSaveError_
             ? QString::fromUtf8(preferencesSaveError_->data(), static_cast<qsizetype>(preferencesSaveError_->size()))
             : QString();
}

} // namespace tarnwell
