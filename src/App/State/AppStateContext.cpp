/*
 * Adapts an AppState pointer, which may be null, to the WalletContext interface. With a state,
 * each call forwards to it. Without one, a call returns a fixed fallback (baseSepolia, no address,
 * empty balances, prices off, "USD") or does nothing. The constructor relays six of the state's
 * change signals as the context's own, so screens bound to the context follow the state. http()
 * and clock() always return the production defaults; only makeRPC for the state's current network
 * reaches the state's own transport.
 */
#include "App/State/AppStateContext.h"

#include "Chains/Ethereum/Balances.h"
#include "Chains/Ethereum/RPCService.h"

namespace tarnwell {

AppStateContext::AppStateContext(AppState* state) : state_(state)
{
    // With no state, nothing is connected and no signal from this context ever fires.
    if (!state) return;
    connect(state, &AppState::networkChanged, this, &WalletContext::networkChanged);
    connect(state, &AppState::addressChanged, this, &WalletContext::addressChanged);
    connect(state, &AppState::balancesChanged, this, &WalletContext::balancesChanged);
    connect(state, &AppState::pricesEnabledChanged, this, &WalletContext::pricesEnabledChanged);
    connect(state, &AppState::fiatCurrencyChanged, this, &WalletContext::fiatCurrencyChanged);
    connect(state, &AppState::firstWalletSealed, this, &WalletContext::firstWalletSealed);
}

EvmNetwork AppStateContext::network() const { return state_ ? state_->network() : EvmNetwork::baseSepolia; }

void AppStateContext::setNetwork(EvmNetwork network)
{
    if (state_) state_->setNetwork(network);
}

std::optional<std::string> AppStateContext::address() const { return state_ ? state_->address() : std::nullopt; }

Balances AppStateContext::balances() const { return state_ ? state_->balances() : Balances{}; }

// Prices read as off when there is no state.
bool AppStateContext::pricesEnabled() const { return state_ && state_->pricesEnabled(); }

void AppStateContext::setPricesEnabled(bool enabled)
{
    if (state_) state_->setPricesEnabled(enabled);
}

std::string AppStateContext::fiatCurrency() const { return state_ ? state_->fiatCurrency() : std::string("USD"); }

void AppStateContext::setFiatCurrency(const std::string& code)
{
    if (state_) state_->setFiatCurrency(code);
}

KeyManager AppStateContext::keyManager() const
{
    return state_ && state_->keyManager() ? *state_->keyManager() : KeyManager();
}

std::shared_ptr<Preferences> AppStateContext::preferences() const
{
    return state_ && state_->preferences() ? state_->preferences() : defaultPreferences();
}

// Never the state's own transport, even when a state is present.
std::shared_ptr<HttpClient> AppStateContext::http() const { return defaultHttpClient(); }

std::shared_ptr<Clock> AppStateContext::clock() const { return systemClock(); }

// Another network than the state's, or no state, falls back to the base class's client.
std::shared_ptr<RPCService> AppStateContext::makeRPC(EvmNetwork network) const
{
    // The state's own clients carry its transport and clock.
    if (state_ && state_->network() == network) return state_->rpc();
    return WalletContext::makeRPC(network);
}

void AppStateContext::recordSend(const TransactionRecord& record)
{
    if (state_) state_->recordSend(record);
}

void AppStateContext::updateRecord(const std::string& hash, TransactionRecord::Status status)
{
    if (state_) state_->updateRecord(hash, status);
}

void AppStateContext::refreshBalances()
{
    if (state_) state_->refreshBalancesAsync(); // not awaited: the state ends it on its own
}

void AppStateContext::walletDeleted()
{
    if (state_) state_->walletDeleted();
}

void AppStateContext::didCreateWallet(const KeyManager::UnlockedWallet& wallet)
{
    if (state_) state_->didCreateWallet(wallet);
}

// The state's own sealing: one for every window of the application.
QCoro::Task<std::optional<std::string>> AppStateContext::createWallet(SecureString phrase, SecureString password,
                                                                      std::stop_token cancel,
                                                                      std::function<void()> beforeSealing)
{
    // Without a state, the task ends at once with this message and nothing is sealed.
    if (!state_) co_return std::string("The wallet is not ready.");
    // The phrase and password move into the state's task, and the state's result (a message, or
    // none on success) is handed back unchanged.
    auto creating = state_->createWalletAsync(std::move(phrase), std::move(password), cancel, beforeSealing);
    co_return co_await std::move(creating);
}

} // namespace tarnwell
