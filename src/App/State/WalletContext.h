#pragma once

#include "App/SendOutcome.h"
#include "App/State/ChainTable.h"
#include "Chains/Ethereum/Network.h"
#include "Chains/Ethereum/TransactionRecord.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Preferences.h"
#include "Platform/SecureBytes.h"
#include "Services/KeyManager.h"

#include <QFuture>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tarnwell {

class Decimal;
class EndpointChains;
template <class T>
struct Outcome; // App/OffThread.h
class EvmRpcClient;
struct Balances;

// KeyManager::createWallet on a worker, `beforeSealing` first: the wallet, none when `cancel`
// came before the write, or the failure's message. The phrase and password go with the work.
QFuture<Outcome<std::shared_ptr<const KeyManager::UnlockedWallet>>>
sealFirstWallet(KeyManager keys, SecureString phrase, SecureString password, std::stop_token cancel,
                std::function<void()> beforeSealing);

// What every screen reads and changes of the central state: the sheets and the first-run flow
// the EVM account, its settings and the vault, the chain screens their chain of the chain table
// and its sends. `AppState` is the one the program runs; tests give the sheets a fake of their own.
// Lives on the interface thread; the sheets' background results are delivered to it, so
// they still reach the central state after the sheet that started them has closed.
class WalletContext : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit WalletContext(QObject* parent = nullptr);
    ~WalletContext() override;

    virtual EvmNetwork network() const = 0;
    virtual void setNetwork(EvmNetwork network) = 0;
    virtual const std::optional<std::string>& address() const = 0;
    virtual const Balances& balances() const = 0;
    virtual bool pricesEnabled() const = 0;
    virtual void setPricesEnabled(bool enabled) = 0;
    virtual const std::string& fiatCurrency() const = 0;
    virtual void setFiatCurrency(const std::string& code) = 0;

    // A copy: it holds only the vault's location, so background work may keep it.
    virtual KeyManager keyManager() const = 0;
    virtual std::shared_ptr<Preferences> preferences() const = 0;
    virtual std::shared_ptr<HttpClient> http() const = 0;
    virtual std::shared_ptr<Clock> clock() const = 0;

    virtual void recordSend(const TransactionRecord& record) = 0;
    virtual void updateRecord(const std::string& hash, TransactionRecord::Status status) = 0;
    // Starts a refresh of the EVM balances; returns at once.
    virtual void refreshBalances() = 0;
    virtual void walletDeleted() = 0;
    // The wallet the first-run flow has just sealed: the state opens it.
    virtual void didCreateWallet(const KeyManager::UnlockedWallet& wallet) = 0;
    // Seals a first wallet off the interface thread and opens it (didCreateWallet). One sealing
    // at a time for the whole application, and never over a vault that is there. Resolves to
    // none once it is open (or when `cancel` came before the write: nothing was written), else
    // to the failure's message; a refusal (another window is sealing) before the call returns.
    // `beforeSealing` runs on the worker first; tests hold it there.
    // Opens the vault off the interface thread and the wallet in it: none once it is open, else
    // the failure's message (nothing published has changed then).
    virtual QCoro::Task<std::optional<std::string>> unlockAsync(KeyManager::Password password) = 0;
    virtual QCoro::Task<std::optional<std::string>> createWallet(SecureString phrase, SecureString password,
                                                                 std::stop_token cancel,
                                                                 std::function<void()> beforeSealing) = 0;
    static constexpr const char* creatingElsewhereMessage =
        "Another window is saving a wallet. This window opens it too once it is saved.";

    // A fresh JSON-RPC client over the network's endpoints, a saved override first: one per
    // piece of work, so endpoint health never outlives it.
    virtual std::shared_ptr<EvmRpcClient> makeRPC(EvmNetwork network) const;

    // --- the chains, for the chain screens; a context of the sheets alone has none ---
    // A chain's published state and its service, by its network (`chain<xrpl::Network>()`); a
    // unit that reads a chain's typed state includes the chain's service.
    template <class Net>
    ChainStateFor<Net>& chain()
    {
        return *std::get<chainIndex<Net>>(chains()).state;
    }
    template <class Net>
    const ChainStateFor<Net>& chain() const
    {
        return *std::get<chainIndex<Net>>(chains()).state;
    }
    // Bitcoin's is its wallet, whose service() the screen uses.
    template <class Net>
    const std::shared_ptr<ChainServiceFor<Net>>& service() const
    {
        return std::get<chainIndex<Net>>(chains()).service;
    }
    // The fiat prices by coin symbol, for the fiat lines of the chains' balances.
    virtual const std::map<std::string, Decimal>& fiatPrices() const = 0;
    // The chain screens' sends, kept here, since a screen goes with its sheet while its send runs.
    // Each is for the chain whose published state is `chain`. Whether a send started on the
    // chain's screen is under way:
    virtual bool chainSendRunning(const ChainState& chain) const = 0;
    virtual void setChainSendRunning(const ChainState& chain, bool running) = 0;
    // The outcome of the chain's last send, held until a screen of that chain takes it to show it.
    // `wallet` is the walletGeneration() the send started in: an outcome of a deleted wallet's
    // send is dropped, never shown to the next wallet.
    virtual void keepChainSendOutcome(const ChainState& chain, SendOutcome outcome, unsigned long long wallet) = 0;
    virtual unsigned long long walletGeneration() const = 0;
    virtual std::optional<SendOutcome> takeChainSendOutcome(const ChainState& chain) = 0;
    // Bitcoin's network switch, which rebuilds its wallet from the vault: the failure's message
    // when the vault does not open or the wallet cannot be rebuilt (nothing published has changed
    // then); none on success.
    virtual QCoro::Task<std::optional<std::string>> switchBitcoinNetworkAsync(btc::Network to,
                                                                              KeyManager::Password password) = 0;

signals:
    void networkChanged();
    void addressChanged();
    void balancesChanged();
    void pricesEnabledChanged();
    void fiatCurrencyChanged();
    // A first wallet is sealed (by this flow's createWallet or another window's), before the
    // state opens it.
    void firstWalletSealed();
    void fiatPricesChanged();
    // A chain send started or ended, or an outcome was kept or taken.
    void chainSendsChanged();

protected:
    // Each chain's entry, in the chain table's order.
    virtual ChainEntries& chains() = 0;
    virtual const ChainEntries& chains() const = 0;

private:
    std::shared_ptr<EndpointChains> endpointChains_;
};

} // namespace tarnwell
