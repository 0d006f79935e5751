#include "App/State/AppState.h"
#include "App/State/AppStateAmounts.h"

#include "App/OffThread.h"
#include "App/State/LiveFrames.h"
#include "Platform/Preferences.h"
#include "Services/PriceService.h"

// Note on the coroutines below: their lambdas capture plain copies of locals, and every awaited
// task or future is a named local first. g++ 12 mishandles parameters and init-captures inside
// coroutine lambdas and destroys temporaries of a co_await expression twice.

namespace tarnwell {

// --- preference-backed fields ---

void AppState::setNetwork(EvmNetwork network)
{
    network_ = network;
    emit networkChanged();
    services_.preferences->set(networkKey, std::string(rawValue(network)));
    notePreferencesSave();
    // Balances and prices under way were asked for the old network's account and symbols.
    evmContext_.renew();
    priceContext_.renew();
    // It was about the network left.
    setEndpointPassedOver(std::nullopt);
    restartPollingIfUnlocked();
}

void AppState::restartPollingIfUnlocked()
{
    if (phase_ != Phase::Unlocked) return;
    setBalances(Balances{});
    setBalancesLoaded(false);
    startPolling();
}

void AppState::setPricesEnabled(bool enabled)
{
    pricesEnabled_ = enabled;
    emit pricesEnabledChanged();
    services_.preferences->set(PriceService::enabledKey, enabled);
    notePreferencesSave();
    priceContext_.renew();
    if (enabled)
        refreshPricesAsync();
    else
        setFiatPrices({});
}

void AppState::setFiatCurrency(const std::string& code)
{
    fiatCurrency_ = code;
    services_.preferences->set(PriceService::fiatKey, fiatCurrency_);
    notePreferencesSave();
    // A refresh under way answers in the old currency.
    priceContext_.renew();
    // No figure of the old currency may show under the new one: until the refresh answers,
    // the prices are what the cache holds in the new currency, or none. Both fields change
    // before either signal, so nothing bound to them ever reads one without the other.
    if (pricesEnabled_) amounts_->fiatPrices = services_.priceService->cachedPrices(priceSymbols(), fiatCurrency_);
    emit fiatCurrencyChanged();
    emit fiatPricesChanged();
    refreshPricesAsync();
}

// --- network switches ---

QCoro::Task<std::optional<std::string>> AppState::switchBitcoinNetworkAsync(btc::Network to,
                                                                            KeyManager::Password password)
{
    const LiveFrames::Guard frame;
    QPointer self(this);
    const btc::Network network = to;
    // Ends however the switch ends, also when the state has gone.
    struct Switching {
        QPointer<AppState> state;
        ~Switching()
        {
            if (state) state->chain<btc::Network>().changeSwitching(-1);
        }
    };
    BitcoinEntry& entry = AppState::entry<btc::Network>(*this);
    entry.state->changeSwitching(+1);
    const Switching switching{self};
    // The switch belongs to this wallet session: after a lock or deletion it rebuilds nothing.
    const std::stop_token session = session_.token();
    auto secret = std::make_shared<const KeyManager::Password>(std::move(password));
    auto keyManager = services_.keyManager;
    // Of the opened wallet only the phrase is kept, and only until the wallet is rebuilt.
    auto openedWork = offThread([keyManager, secret] {
        auto wallet = keyManager->unlock(*secret);
        return std::make_shared<const SecureString>(std::move(wallet.mnemonic));
    });
    auto opened = co_await std::move(openedWork);
    secret.reset();
    if (!opened.value) co_return opened.error;
    auto phrase = *opened.value;
    opened.value.reset();
    if (!self || session.stop_requested()) co_return std::nullopt;
    auto bitcoin = entry.service;
    auto switchedWork = offThread([bitcoin, phrase, network, session]() mutable {
        bitcoin->switchNetwork(network, phrase->view(), session);
        phrase.reset();
    });
    auto switched = co_await std::move(switchedWork);
    phrase.reset();
    if (!self || session.stop_requested()) co_return std::nullopt;
    // The service left everything on the old network: so does what is published.
    if (!switched.value) co_return switched.error;
    renewBitcoinContext();
    notePreferencesSave(); // the service stored the choice
    entry.state->setNetwork(network);
    entry.state->setBalances(std::nullopt);
    {
        auto step = refreshChain(entry);
        co_await std::move(step);
    }
    co_return std::nullopt;
}

} // namespace tarnwell
