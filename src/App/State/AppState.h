#pragma once

#include "App/Desktop/PollTimer.h"
#include "App/SendOutcome.h"
#include "App/State/BitcoinBackend.h"
#include "App/State/ChainEntry.h"
#include "App/State/ChainState.h"
#include "App/State/ChainTable.h"
#include "App/State/RefreshContext.h"
#include "App/State/WalletContext.h"
#include "Chains/Ethereum/Network.h"
#include "Chains/Ethereum/TransactionRecord.h"
#include "Platform/SecureBytes.h"
#include "Services/KeyManager.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace tarnwell {

class Clock;
class Decimal;
class EndpointChains;
class HistoryStore;
class HttpClient;
class PollPause;
class Preferences;
class PriceService;
class EvmRpcClient;
struct Balances;

// Everything the central state works with. Tests fill it with services over 127.0.0.1;
// withDefaults() fills whatever is left empty with the production pieces.
struct AppServices {
    std::shared_ptr<KeyManager> keyManager;
    std::shared_ptr<HistoryStore> historyStore;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<HttpClient> http; // for the EVM JSON-RPC clients
    std::shared_ptr<Clock> clock;     // for the EVM JSON-RPC clients
    std::shared_ptr<PriceService> priceService;
    // Each chain's service, in the chain table's order; reached by the chain's network.
    ChainServiceSlots chains;
    std::shared_ptr<PollTimer> pollTimer;
    // Where the Bitcoin wallet databases live (the application's data folder).
    std::filesystem::path dataFolder;

    template <class Net>
    std::shared_ptr<ChainServiceFor<Net>>& service()
    {
        return std::get<chainIndex<Net>>(chains);
    }

    AppServices withDefaults() &&;
};

// The one shared state of the interface: the lock phase, the EVM account and its balances,
// the send history, the fiat settings and each other chain's published state. Lives on the
// interface thread; service calls run on worker threads and their results are assigned here.
// Its code stands in one file per concern: AppState.cpp (construction, the fields' setters and
// what QML reads as text), AppStateLifecycle.cpp (unlock, lock, delete and the set-up after an
// unlock), AppStateRefresh.cpp (refreshes and the poll loop), AppStateSwitches.cpp (network and
// setting changes), AppStateChains.cpp (each chain's entry) and AppStateHistory.cpp (the send
// record).
// It is the WalletContext every screen is handed: the one door from the screens to the state.
// (The base spelt with its namespace, so the QML tools can match it to the registered type.)
class AppState : public tarnwell::WalletContext {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // Why the last write of the preferences failed (a scan flag, a network choice); empty once one works.
    Q_PROPERTY(QString preferencesSaveError READ preferencesSaveErrorQml NOTIFY preferencesSaveErrorChanged)

public:
    enum class Phase { Onboarding, Locked, Unlocked };
    Q_ENUM(Phase)

    static constexpr std::chrono::seconds pollInterval{15};
    static constexpr const char* networkKey = "tarnwell.network";

    explicit AppState(AppServices services, QObject* parent = nullptr);
    ~AppState() override;

    // The instance QML sees as the singleton `AppState`; set by TarnwellApp (or a test)
    // before the first QML document that uses it is loaded. Controllers never ask for it:
    // their view hands it to their `appState` property.
    static AppState* instance();
    static void setInstance(AppState* state);
    static AppState* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // --- typed view of the published fields ---
    Phase phase() const { return phase_; }
    const std::optional<std::string>& address() const override { return address_; }
    EvmNetwork network() const override { return network_; }
    void setNetwork(EvmNetwork network) override; // runs the observer, also for the same value
    const Balances& balances() const override;
    bool balancesLoaded() const { return balancesLoaded_; }
    const std::optional<std::string>& balanceError() const { return balanceError_; }
    // Why the last EVM refresh passed over the custom endpoint ("The custom endpoint serves
    // another chain (chain ID 84532), not Ethereum."); nothing while it served or none is set.
    const std::optional<std::string>& endpointPassedOver() const { return endpointPassedOver_; }
    const std::vector<TransactionRecord>& history() const { return history_; }
    // Why the last change of the history could not be written to its file; none once a save works.
    const std::optional<std::string>& historySaveError() const { return historySaveError_; }
    const std::optional<std::string>& preferencesSaveError() const { return preferencesSaveError_; }
    const std::map<std::string, Decimal>& fiatPrices() const override;
    bool pricesEnabled() const override { return pricesEnabled_; }
    void setPricesEnabled(bool enabled) override; // runs the observer, also for the same value
    const std::string& fiatCurrency() const override { return fiatCurrency_; }
    void setFiatCurrency(const std::string& code) override; // runs the observer, also for the same value

    // --- the services the screens use directly ---
    KeyManager keyManager() const override { return *services_.keyManager; }
    std::shared_ptr<Preferences> preferences() const override { return services_.preferences; }
    std::shared_ptr<HttpClient> http() const override { return services_.http; }
    std::shared_ptr<Clock> clock() const override { return services_.clock; }
    // A fresh JSON-RPC client over the current network's endpoints; nothing is shared
    // between two calls but what each custom endpoint said of the chain it serves.
    std::unique_ptr<EvmRpcClient> rpc() const;
    std::shared_ptr<EvmRpcClient> makeRPC(EvmNetwork network) const override;
    // The state as a screen's context: it owns nothing, since the state outlives every screen.
    std::shared_ptr<WalletContext> asContext() { return {std::shared_ptr<void>(), this}; }

    // --- operations (C++) ---
    // Publishes the wallet's address, sets up the five chains from its phrase and starts polling.
    // Only the address and the phrase are used.
    void didUnlock(const KeyManager::UnlockedWallet& wallet);
    // A wallet just created or imported: what is known of an earlier wallet's Bitcoin scans is
    // forgotten (its databases may be gone or older than the chain), then as didUnlock.
    void didCreateWallet(const KeyManager::UnlockedWallet& wallet) override;
    // The first-run flow's sealing, for every window: see WalletContext::createWallet. Only one
    // runs at a time and only during onboarding; a vault found there is shown as locked.
    QCoro::Task<std::optional<std::string>> createWallet(SecureString phrase, SecureString password,
                                                         std::stop_token cancel,
                                                         std::function<void()> beforeSealing) override;
    bool creatingWallet() const { return creatingWallet_; }
    void recordSend(const TransactionRecord& record) override;
    void updateRecord(const std::string& hash, TransactionRecord::Status status) override;
    // Starts refreshBalancesAsync; returns at once.
    void refreshBalances() override;

    // Awaitable forms of the EVM's refreshes; they never fail. A chain's are its state's
    // (`chain<sol::Network>().refresh()`, `switchTo(network)`).
    QCoro::Task<> refreshBalancesAsync();
    QCoro::Task<> refreshPricesAsync();
    // The failure's message when the vault does not open or the wallet cannot be rebuilt
    // (nothing published has changed then); none on success.
    QCoro::Task<std::optional<std::string>> switchBitcoinNetworkAsync(btc::Network to,
                                                                      KeyManager::Password password) override;
    // Opens the vault off the interface thread; on success calls didUnlock. The failure's message otherwise.
    QCoro::Task<std::optional<std::string>> unlockAsync(KeyManager::Password password) override;

    // Whether a poll loop is running (for tests and diagnostics).
    bool isPolling() const { return pollPause_ != nullptr; }

    // --- the chain screens' sends (see WalletContext) ---
    bool chainSendRunning(const ChainState& chain) const override;
    void setChainSendRunning(const ChainState& chain, bool running) override;
    void keepChainSendOutcome(const ChainState& chain, SendOutcome outcome, unsigned long long wallet) override;
    unsigned long long walletGeneration() const override { return walletGeneration_; }
    std::optional<SendOutcome> takeChainSendOutcome(const ChainState& chain) override;

    // --- operations (QML); the tasks resolve when the work has ended ---
    Q_INVOKABLE void lock();
    Q_INVOKABLE void walletDeleted() override;

    // What QML reads of the published fields.
    QString preferencesSaveErrorQml() const;

signals:
    void phaseChanged();
    void balancesLoadedChanged();
    void balanceErrorChanged();
    void endpointPassedOverChanged();
    void historyChanged();
    void historySaveErrorChanged();
    void preferencesSaveErrorChanged();

protected:
    ChainEntries& chains() override { return chains_; }
    const ChainEntries& chains() const override { return chains_; }

private:
    void startPolling();
    void stopPolling();
    void restartPollingIfUnlocked();
    // The coins whose prices are asked for: the network's tokens, its native coin, then the fixed six.
    std::vector<std::string> priceSymbols() const;
    static QCoro::Task<> pollLoop(QPointer<AppState> self, QPointer<PollPause> pause, std::shared_ptr<PollTimer> timer);
    // The refreshes of the poll's cycle number `cycle`: the EVM's, then each chain's whose turn it is.
    using Refresh = std::function<QCoro::Task<>(AppState&)>;
    static std::vector<Refresh> pollCycle(std::int64_t cycle);

    using BitcoinEntry = ChainEntryFor<btc::Network>;
    template <class Net, class Self>
    static auto& entry(Self& self)
    {
        return std::get<chainIndex<Net>>(self.chains_);
    }
    // Runs `step` on each of `self`'s chain entries, in the chain table's order.
    template <class Self, class Step>
    static void forEachChain(Self& self, Step&& step)
    {
        std::apply([&](auto&... each) { (step(each), ...); }, self.chains_);
    }
    template <class Entry>
    static constexpr bool isBitcoin = std::is_same_v<Entry, BitcoinEntry>;
    // The send of the chain whose published state is `chain`; none for a state of no chain here.
    template <class Self>
    static auto* sendOf(Self& self, const ChainState& chain);

    // The state a chain's entry publishes, whose refresh and switch run through the entry.
    template <class Entry>
    class EntryState;
    // Hands each chain's entry its service and makes its state.
    void makeChains();

    // The steps every chain's entry goes through; Bitcoin's are its own (its scans, and a
    // switch that takes the password).
    template <ServiceEntry Entry>
    QCoro::Task<> setUpChain(Entry& entry, std::shared_ptr<const SecureString> phrase);
    QCoro::Task<> setUpChain(BitcoinEntry& entry, std::shared_ptr<const SecureString> phrase);
    template <ServiceEntry Entry>
    QCoro::Task<> refreshChain(Entry& entry);
    QCoro::Task<> refreshChain(BitcoinEntry& entry);
    template <ServiceEntry Entry>
    QCoro::Task<> switchChain(Entry& entry, typename Entry::Network to);
    QCoro::Task<> switchChain(BitcoinEntry& entry, btc::Network to);
    // A new wallet session (unlock) or its end (lock, deletion): everything started for the
    // previous one is cancelled and publishes nothing.
    void renewSession();
    void renewBitcoinContext();

    void setPhase(Phase phase);
    void setAddress(std::optional<std::string> address);
    void setBalances(Balances balances);
    void setBalancesLoaded(bool loaded);
    void setBalanceError(std::optional<std::string> error);
    void setEndpointPassedOver(std::optional<std::string> reason);
    void setHistory(std::vector<TransactionRecord> history);
    // Writes the history; a failure keeps the list in memory (the next change tries again) and is published once.
    void saveHistory();
    void setHistorySaveError(std::optional<std::string> error);
    // Publishes whether the preferences' last write failed; called after each write that matters.
    void notePreferencesSave();
    using FiatPrices = std::map<std::string, Decimal>;
    void setFiatPrices(FiatPrices prices);

    AppServices services_;
    // The chain each custom endpoint answered, asked once per endpoint for the program's run.
    std::shared_ptr<EndpointChains> endpointChains_;
    // What running work was started for; see RefreshContext. Declared before the fields so
    // that they are renewed (and the work cancelled) last of all when the state goes.
    RefreshContext session_;
    RefreshContext evmContext_;   // session and EVM network
    RefreshContext priceContext_; // EVM network (its symbols), fiat currency and on/off
    // Each chain: its service, its context, its published state and its screen's send.
    ChainEntries chains_;
    // The Bitcoin refresh under way: later ones wait for it instead of queueing more scans.
    struct BitcoinRun;
    std::shared_ptr<BitcoinRun> btcRun_;
    bool creatingWallet_ = false; // a first wallet is being sealed (createWallet)

    Phase phase_ = Phase::Onboarding;
    std::optional<std::string> address_;
    EvmNetwork network_ = EvmNetwork::baseSepolia;
    // The EVM's amounts and prices: their big integers would cost every unit that includes this
    // header seconds to compile, so they live behind a pointer.
    struct Amounts;
    std::unique_ptr<Amounts> amounts_;
    bool balancesLoaded_ = false;
    std::optional<std::string> balanceError_;
    std::optional<std::string> endpointPassedOver_;
    std::vector<TransactionRecord> history_;
    std::optional<std::string> historySaveError_;
    std::optional<std::string> preferencesSaveError_;
    bool pricesEnabled_ = true;
    std::string fiatCurrency_ = "USD";

    unsigned long long walletGeneration_ = 0; // counts deletions

    PollPause* pollPause_ = nullptr; // the running loop's handle; deleted (later) when the loop is stopped
};

} // namespace tarnwell
