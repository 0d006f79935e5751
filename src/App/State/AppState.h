#pragma once

#include "App/Desktop/PollTimer.h"
#include "App/SendOutcome.h"
#include "App/State/BitcoinBackend.h"
#include "App/State/RefreshContext.h"
#include "Models/Balances.h"
#include "Models/Network.h"
#include "Models/TransactionRecord.h"
#include "Platform/SecureBytes.h"
#include "Services/KeyManager.h"
#include "Services/RPCService.h"
#include "Services/SolanaService.h"
#include "Services/TONService.h"
#include "Services/TronService.h"
#include "Services/XRPLService.h"
#include "Utils/Decimal.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace tarnwell {

class Clock;
class HistoryStore;
class HttpClient;
class PollPause;
class Preferences;
class PriceService;

// Everything the central state works with. Tests fill it with services over 127.0.0.1;
// withDefaults() fills whatever is left empty with the production pieces.
struct AppServices {
    std::shared_ptr<KeyManager> keyManager;
    std::shared_ptr<HistoryStore> historyStore;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<HttpClient> http; // for the EVM JSON-RPC clients
    std::shared_ptr<Clock> clock;     // for the EVM JSON-RPC clients
    std::shared_ptr<PriceService> priceService;
    std::shared_ptr<BitcoinBackend> bitcoin;
    std::shared_ptr<SolanaService> solanaService;
    std::shared_ptr<TronService> tronService;
    std::shared_ptr<XRPLService> xrplService;
    std::shared_ptr<TONService> tonService;
    std::shared_ptr<PollTimer> pollTimer;
    // Where the Bitcoin wallet databases live (the application's data folder).
    std::filesystem::path dataFolder;

    AppServices withDefaults() &&;
};

// The one shared state of the interface: the lock phase, the EVM account and its balances,
// the send history, the fiat settings and each other chain's published state. Lives on the
// interface thread; service calls run on worker threads and their results are assigned here.
// Its code stands in one file per concern: AppState.cpp (construction), AppStateLifecycle.cpp
// (unlock, lock, delete and the set-up after an unlock), AppStateRefresh.cpp (refreshes and the
// poll loop), AppStateSwitches.cpp (network and setting changes), AppStateHistory.cpp (the send
// record) and AppStateQml.cpp (what QML reads and calls).
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QVariant address READ addressQml NOTIFY addressChanged)
    Q_PROPERTY(QString network READ networkQml WRITE setNetworkQml NOTIFY networkChanged)
    Q_PROPERTY(QVariantMap balances READ balancesQml NOTIFY balancesChanged)
    Q_PROPERTY(bool balancesLoaded READ balancesLoaded NOTIFY balancesLoadedChanged)
    Q_PROPERTY(QVariant balanceError READ balanceErrorQml NOTIFY balanceErrorChanged)
    Q_PROPERTY(QVariantList history READ historyQml NOTIFY historyChanged)
    // Why the last change of the history could not be written to its file; empty once a save works.
    Q_PROPERTY(QString historySaveError READ historySaveErrorQml NOTIFY historySaveErrorChanged)
    // Why the last write of the preferences failed (a scan flag, a network choice); empty once one works.
    Q_PROPERTY(QString preferencesSaveError READ preferencesSaveErrorQml NOTIFY preferencesSaveErrorChanged)
    Q_PROPERTY(QVariantMap fiatPrices READ fiatPricesQml NOTIFY fiatPricesChanged)
    Q_PROPERTY(bool pricesEnabled READ pricesEnabled WRITE setPricesEnabled NOTIFY pricesEnabledChanged)
    Q_PROPERTY(QString fiatCurrency READ fiatCurrencyQml NOTIFY fiatCurrencyChanged)

    Q_PROPERTY(QVariant xrplAddress READ xrplAddressQml NOTIFY xrplAddressChanged)
    Q_PROPERTY(QVariant xrplError READ xrplErrorQml NOTIFY xrplErrorChanged)
    Q_PROPERTY(QString xrplNetwork READ xrplNetworkQml NOTIFY xrplNetworkChanged)

    Q_PROPERTY(QVariant tonAddress READ tonAddressQml NOTIFY tonAddressChanged)
    Q_PROPERTY(QVariant tonError READ tonErrorQml NOTIFY tonErrorChanged)
    Q_PROPERTY(QString tonNetwork READ tonNetworkQml NOTIFY tonNetworkChanged)

    Q_PROPERTY(QVariant tronAddress READ tronAddressQml NOTIFY tronAddressChanged)
    Q_PROPERTY(QVariant tronError READ tronErrorQml NOTIFY tronErrorChanged)
    Q_PROPERTY(QString tronNetwork READ tronNetworkQml NOTIFY tronNetworkChanged)

    Q_PROPERTY(QVariant solAddress READ solAddressQml NOTIFY solAddressChanged)
    Q_PROPERTY(QVariant solError READ solErrorQml NOTIFY solErrorChanged)
    Q_PROPERTY(QString solNetwork READ solNetworkQml NOTIFY solNetworkChanged)

    Q_PROPERTY(bool btcSyncing READ btcSyncing NOTIFY btcSyncingChanged)
    Q_PROPERTY(QVariant btcError READ btcErrorQml NOTIFY btcErrorChanged)
    Q_PROPERTY(QString btcNetwork READ btcNetworkQml NOTIFY btcNetworkChanged)
    // A Bitcoin network switch is under way (from the vault opening to the new wallet's first sync).
    Q_PROPERTY(bool btcSwitching READ btcSwitching NOTIFY btcSwitchingChanged)

public:
    enum class Phase { Onboarding, Locked, Unlocked };
    Q_ENUM(Phase)
    using BTCBalance = BitcoinBackend::Balance;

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
    const std::optional<std::string>& address() const { return address_; }
    Network network() const { return network_; }
    void setNetwork(Network network); // runs the observer, also for the same value
    const Balances& balances() const { return balances_; }
    bool balancesLoaded() const { return balancesLoaded_; }
    const std::optional<std::string>& balanceError() const { return balanceError_; }
    const std::vector<TransactionRecord>& history() const { return history_; }
    const std::optional<std::string>& historySaveError() const { return historySaveError_; }
    const std::optional<std::string>& preferencesSaveError() const { return preferencesSaveError_; }
    const std::map<std::string, Decimal>& fiatPrices() const { return fiatPrices_; }
    bool pricesEnabled() const { return pricesEnabled_; }
    void setPricesEnabled(bool enabled); // runs the observer, also for the same value
    const std::string& fiatCurrency() const { return fiatCurrency_; }
    void setFiatCurrency(std::string code); // runs the observer, also for the same value

    const std::optional<XRPLService::XRPLBalances>& xrplBalances() const { return xrplBalances_; }
    const std::optional<std::string>& xrplAddress() const { return xrplAddress_; }
    const std::optional<std::string>& xrplError() const { return xrplError_; }
    xrpl::Network xrplNetwork() const { return xrplNetwork_; }
    const std::optional<TONService::TONBalances>& tonBalancesState() const { return tonBalancesState_; }
    const std::optional<std::string>& tonAddress() const { return tonAddress_; }
    const std::optional<std::string>& tonError() const { return tonError_; }
    ton::Network tonNetwork() const { return tonNetwork_; }
    const std::optional<TronService::TronBalances>& tronBalances() const { return tronBalances_; }
    const std::optional<std::string>& tronAddress() const { return tronAddress_; }
    const std::optional<std::string>& tronError() const { return tronError_; }
    tron::Network tronNetwork() const { return tronNetwork_; }
    const std::optional<SolanaService::SOLBalances>& solBalances() const { return solBalances_; }
    const std::optional<std::string>& solAddress() const { return solAddress_; }
    const std::optional<std::string>& solError() const { return solError_; }
    sol::Network solNetwork() const { return solNetwork_; }
    const std::optional<BTCBalance>& btcBalance() const { return btcBalance_; }
    bool btcSyncing() const { return btcSyncing_; }
    const std::optional<std::string>& btcError() const { return btcError_; }
    btc::Network btcNetwork() const { return btcNetwork_; }
    bool btcSwitching() const { return btcSwitching_ > 0; }

    // --- the services the screens use directly ---
    const std::shared_ptr<KeyManager>& keyManager() const { return services_.keyManager; }
    const std::shared_ptr<Preferences>& preferences() const { return services_.preferences; }
    std::shared_ptr<BitcoinService> bitcoinService() const;
    const std::shared_ptr<SolanaService>& solanaService() const { return services_.solanaService; }
    const std::shared_ptr<TronService>& tronService() const { return services_.tronService; }
    const std::shared_ptr<XRPLService>& xrplService() const { return services_.xrplService; }
    const std::shared_ptr<TONService>& tonService() const { return services_.tonService; }

    // A fresh JSON-RPC client over the current network's endpoints; nothing is shared
    // between two calls but what each custom endpoint said of the chain it serves.
    std::unique_ptr<RPCService> rpc() const;

    // --- operations (C++) ---
    // Publishes the wallet's address, sets up the five chains from its phrase and starts polling.
    // Only the address and the phrase are used.
    void didUnlock(const KeyManager::UnlockedWallet& wallet);
    // A wallet just created or imported: what is known of an earlier wallet's Bitcoin scans is
    // forgotten (its databases may be gone or older than the chain), then as didUnlock.
    void didCreateWallet(const KeyManager::UnlockedWallet& wallet);
    // The first-run flow's sealing, for every window: see WalletContext::createWallet. Only one
    // runs at a time and only during onboarding; a vault found there is shown as locked.
    QCoro::Task<std::optional<std::string>> createWalletAsync(SecureString phrase, SecureString password,
                                                              std::stop_token cancel = {},
                                                              std::function<void()> beforeSealing = {});
    bool creatingWallet() const { return creatingWallet_; }
    void recordSend(TransactionRecord record);
    void updateRecord(const std::string& hash, TransactionRecord::Status status);

    // Awaitable forms of the refreshes and switches; they never fail.
    QCoro::Task<> refreshBalancesAsync();
    QCoro::Task<> refreshPricesAsync();
    QCoro::Task<> refreshBitcoinAsync();
    QCoro::Task<> refreshSolanaAsync();
    QCoro::Task<> refreshTronAsync();
    QCoro::Task<> refreshXRPLAsync();
    QCoro::Task<> refreshTONAsync();
    QCoro::Task<> switchSolanaNetworkAsync(sol::Network to);
    QCoro::Task<> switchTONNetworkAsync(ton::Network to);
    QCoro::Task<> switchTronNetworkAsync(tron::Network to);
    QCoro::Task<> switchXRPLNetworkAsync(xrpl::Network to);
    // The failure's message when the vault does not open or the wallet cannot be rebuilt
    // (nothing published has changed then); none on success.
    QCoro::Task<std::optional<std::string>> switchBitcoinNetworkAsync(btc::Network to, SecureString password);
    // Opens the vault off the interface thread; on success calls didUnlock. The failure's message otherwise.
    QCoro::Task<std::optional<std::string>> unlockAsync(SecureString password);

    // Whether a poll loop is running (for tests and diagnostics).
    bool isPolling() const { return pollPause_ != nullptr; }

    // --- the chain screens' sends; kept here, since a screen goes with its sheet while its send runs ---
    // Whether a send started on the chain's screen ("bitcoin", "solana", ...) is under way.
    bool chainSendRunning(std::string_view chain) const;
    void setChainSendRunning(std::string_view chain, bool running);
    // The outcome of the chain's last send, held until a screen of that chain takes it to show it.
    // `wallet` is the walletGeneration() the send started in: an outcome of a deleted wallet's
    // send is dropped, never shown to the next wallet.
    void keepChainSendOutcome(std::string_view chain, SendOutcome outcome, unsigned long long wallet);
    unsigned long long walletGeneration() const { return walletGeneration_; }
    std::optional<SendOutcome> takeChainSendOutcome(std::string_view chain);

    // --- operations (QML); the tasks resolve when the work has ended ---
    Q_INVOKABLE void lock();
    Q_INVOKABLE void walletDeleted();
    Q_INVOKABLE QCoro::QmlTask refreshBalances();
    Q_INVOKABLE QCoro::QmlTask refreshBitcoin();
    Q_INVOKABLE QCoro::QmlTask refreshSolana();
    Q_INVOKABLE QCoro::QmlTask refreshTron();
    Q_INVOKABLE QCoro::QmlTask refreshXRPL();
    Q_INVOKABLE QCoro::QmlTask refreshTON();
    // `name` is the network's string form ("mainnet", "devnet", "testnet", "nile", "signet");
    // an unknown name changes nothing.
    Q_INVOKABLE QCoro::QmlTask switchSolanaNetwork(const QString& name);
    Q_INVOKABLE QCoro::QmlTask switchTONNetwork(const QString& name);
    Q_INVOKABLE QCoro::QmlTask switchTronNetwork(const QString& name);
    Q_INVOKABLE QCoro::QmlTask switchXRPLNetwork(const QString& name);
    // Resolves to the failure's message (the password stays with the caller), or an empty
    // text once the wallet is open and the phase is unlocked.
    Q_INVOKABLE QCoro::QmlTask unlock(QObject* passwordField);
    QCoro::QmlTask unlock(const QString& password);

    // QML forms of the published fields.
    QVariant addressQml() const;
    QString networkQml() const;
    void setNetworkQml(const QString& name); // an unknown name changes nothing
    QVariantMap balancesQml() const;
    QVariant balanceErrorQml() const;
    QVariantList historyQml() const;
    QString historySaveErrorQml() const;
    QString preferencesSaveErrorQml() const;
    QVariantMap fiatPricesQml() const;
    QString fiatCurrencyQml() const;
    QVariant xrplAddressQml() const;
    QVariant xrplErrorQml() const;
    QString xrplNetworkQml() const;
    QVariant tonAddressQml() const;
    QVariant tonErrorQml() const;
    QString tonNetworkQml() const;
    QVariant tronAddressQml() const;
    QVariant tronErrorQml() const;
    QString tronNetworkQml() const;
    QVariant solAddressQml() const;
    QVariant solErrorQml() const;
    QString solNetworkQml() const;
    QVariant btcErrorQml() const;
    QString btcNetworkQml() const;

signals:
    void phaseChanged();
    void addressChanged();
    void networkChanged();
    void balancesChanged();
    void balancesLoadedChanged();
    void balanceErrorChanged();
    void historyChanged();
    void historySaveErrorChanged();
    void preferencesSaveErrorChanged();
    void fiatPricesChanged();
    void pricesEnabledChanged();
    void fiatCurrencyChanged();
    void xrplBalancesChanged();
    void xrplAddressChanged();
    void xrplErrorChanged();
    void xrplNetworkChanged();
    void tonBalancesStateChanged();
    void tonAddressChanged();
    void tonErrorChanged();
    void tonNetworkChanged();
    void tronBalancesChanged();
    void tronAddressChanged();
    void tronErrorChanged();
    void tronNetworkChanged();
    void solBalancesChanged();
    void solAddressChanged();
    void solErrorChanged();
    void solNetworkChanged();
    void btcBalanceChanged();
    void btcSyncingChanged();
    void btcErrorChanged();
    void btcNetworkChanged();
    void btcSwitchingChanged();
    // A chain send started or ended, or an outcome was kept or taken.
    void chainSendsChanged();

private:
    void startPolling();
    void stopPolling();
    void restartPollingIfUnlocked();
    // The coins whose prices are asked for: the network's tokens, its native coin, then the fixed six.
    std::vector<std::string> priceSymbols() const;
    static QCoro::Task<> pollLoop(QPointer<AppState> self, QPointer<PollPause> pause, std::shared_ptr<PollTimer> timer);

    // Where the state keeps each of the four address-based chains: its service, the context
    // its refreshes run under and its published fields. The steps they share take one.
    template <class Service, class Net, class Value>
    struct ChainSlot {
        std::shared_ptr<Service> AppServices::*service;
        RefreshContext AppState::*context;
        void (AppState::*setNetwork)(Net);
        void (AppState::*setAddress)(std::optional<std::string>);
        void (AppState::*setBalances)(std::optional<Value>);
        void (AppState::*setError)(std::optional<std::string>);
        QCoro::Task<> (AppState::*refresh)();
    };
    static const ChainSlot<SolanaService, sol::Network, SolanaService::SOLBalances> solanaSlot;
    static const ChainSlot<TronService, tron::Network, TronService::TronBalances> tronSlot;
    static const ChainSlot<XRPLService, xrpl::Network, XRPLService::XRPLBalances> xrplSlot;
    static const ChainSlot<TONService, ton::Network, TONService::TONBalances> tonSlot;

    template <class Service, class Net, class Value>
    QCoro::Task<> setUpChain(const ChainSlot<Service, Net, Value>& slot, std::shared_ptr<const SecureString> phrase);
    template <class Service, class Net, class Value>
    QCoro::Task<> refreshChain(const ChainSlot<Service, Net, Value>& slot);
    template <class Service, class Net, class Value>
    QCoro::Task<> switchChain(const ChainSlot<Service, Net, Value>& slot, Net to);

    // A new wallet session (unlock) or its end (lock, deletion): everything started for the
    // previous one is cancelled and publishes nothing.
    void renewSession();
    void renewBitcoinContext();

    QCoro::Task<> setUpBitcoin(std::shared_ptr<const SecureString> phrase);
    QCoro::Task<> setUpSolana(std::shared_ptr<const SecureString> phrase);
    QCoro::Task<> setUpTron(std::shared_ptr<const SecureString> phrase);
    QCoro::Task<> setUpXRPL(std::shared_ptr<const SecureString> phrase);
    QCoro::Task<> setUpTON(std::shared_ptr<const SecureString> phrase);

    void setPhase(Phase phase);
    void setAddress(std::optional<std::string> address);
    void setBalances(Balances balances);
    void setBalancesLoaded(bool loaded);
    void setBalanceError(std::optional<std::string> error);
    void setHistory(std::vector<TransactionRecord> history);
    // Writes the history; a failure keeps the list in memory (the next change tries again) and is published once.
    void saveHistory();
    void setHistorySaveError(std::optional<std::string> error);
    // Publishes whether the preferences' last write failed; called after each write that matters.
    void notePreferencesSave();
    using FiatPrices = std::map<std::string, Decimal>;
    void setFiatPrices(FiatPrices prices);
    void setXrplBalances(std::optional<XRPLService::XRPLBalances> value);
    void setXrplAddress(std::optional<std::string> value);
    void setXrplError(std::optional<std::string> value);
    void setXrplNetwork(xrpl::Network value);
    void setTonBalancesState(std::optional<TONService::TONBalances> value);
    void setTonAddress(std::optional<std::string> value);
    void setTonError(std::optional<std::string> value);
    void setTonNetwork(ton::Network value);
    void setTronBalances(std::optional<TronService::TronBalances> value);
    void setTronAddress(std::optional<std::string> value);
    void setTronError(std::optional<std::string> value);
    void setTronNetwork(tron::Network value);
    void setSolBalances(std::optional<SolanaService::SOLBalances> value);
    void setSolAddress(std::optional<std::string> value);
    void setSolError(std::optional<std::string> value);
    void setSolNetwork(sol::Network value);
    void setBtcBalance(std::optional<BTCBalance> value);
    void setBtcSyncing(bool value);
    void setBtcError(std::optional<std::string> value);
    void setBtcNetwork(btc::Network value);
    void changeBtcSwitching(int delta);

    AppServices services_;
    // The chain each custom endpoint answered, asked once per endpoint for the program's run.
    std::shared_ptr<EndpointChains> endpointChains_ = std::make_shared<EndpointChains>();
    // What running work was started for; see RefreshContext. Declared before the fields so
    // that they are renewed (and the work cancelled) last of all when the state goes.
    RefreshContext session_;
    RefreshContext evmContext_;   // session and EVM network
    RefreshContext priceContext_; // EVM network (its symbols), fiat currency and on/off
    RefreshContext btcContext_;   // session and Bitcoin network
    RefreshContext solContext_;
    RefreshContext tronContext_;
    RefreshContext xrplContext_;
    RefreshContext tonContext_;
    // The Bitcoin refresh under way: later ones wait for it instead of queueing more scans.
    struct BitcoinRun;
    std::shared_ptr<BitcoinRun> btcRun_;
    int btcSwitching_ = 0;
    bool creatingWallet_ = false; // a first wallet is being sealed (createWalletAsync)

    Phase phase_ = Phase::Onboarding;
    std::optional<std::string> address_;
    Network network_ = Network::baseSepolia;
    Balances balances_;
    bool balancesLoaded_ = false;
    std::optional<std::string> balanceError_;
    std::vector<TransactionRecord> history_;
    std::optional<std::string> historySaveError_;
    std::optional<std::string> preferencesSaveError_;
    std::map<std::string, Decimal> fiatPrices_;
    bool pricesEnabled_ = true;
    std::string fiatCurrency_ = "USD";

    std::optional<XRPLService::XRPLBalances> xrplBalances_;
    std::optional<std::string> xrplAddress_;
    std::optional<std::string> xrplError_;
    xrpl::Network xrplNetwork_ = xrpl::Network::testnet;
    std::optional<TONService::TONBalances> tonBalancesState_;
    std::optional<std::string> tonAddress_;
    std::optional<std::string> tonError_;
    ton::Network tonNetwork_ = ton::Network::testnet;
    std::optional<TronService::TronBalances> tronBalances_;
    std::optional<std::string> tronAddress_;
    std::optional<std::string> tronError_;
    tron::Network tronNetwork_ = tron::Network::nile;
    std::optional<SolanaService::SOLBalances> solBalances_;
    std::optional<std::string> solAddress_;
    std::optional<std::string> solError_;
    sol::Network solNetwork_ = sol::Network::devnet;
    std::optional<BTCBalance> btcBalance_;
    bool btcSyncing_ = false;
    std::optional<std::string> btcError_;
    btc::Network btcNetwork_ = btc::Network::signet;

    std::set<std::string, std::less<>> chainSendsRunning_;
    std::map<std::string, SendOutcome, std::less<>> chainSendOutcomes_;
    unsigned long long walletGeneration_ = 0; // counts deletions

    PollPause* pollPause_ = nullptr; // the running loop's handle; deleted (later) when the loop is stopped
};

} // namespace tarnwell
