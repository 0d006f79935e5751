/*
 * Implements WalletContext for the tests of the sheets and of onboarding. Getters return fields
 * held here, and each setter stores its value and then emits the matching change signal. Calls the
 * sheets make back into the state go into the public `history`, `updates`, counters and
 * `createdAddresses` for the test to read. createWallet seals through this object's own key
 * manager and reports through firstWalletSealed and didCreateWallet. Every chain hook answers as
 * if no chain were present.
 */
#pragma once

#include "App/OffThread.h"
#include "App/State/ChainServices.h"
#include "App/State/WalletContext.h"
#include "App/Support/LocalRun.h"
#include "Chains/Ethereum/Balances.h"
#include "Utils/Decimal.h"
#include "fakes/FakeClock.h"
#include "fakes/TempFolder.h"
#include "interop/evm/EvmTestKey.h"
#include "support/TestPhrase.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwell::testing {

inline constexpr const char* testPassword = "correct horse";

// The central state as the sheets see it, with a real vault in a temporary folder, real
// JSON-RPC clients aimed at a FakeHttpServer through the endpoint override, and a record
// of every change the sheets make.
class FakeWalletContext : public WalletContext {
public:
    // `folder_` is declared before `keys_`, so the temporary folder exists before the key manager
    // is given a path inside it.
    FakeWalletContext() : keys_(folder_.path() / "vault.json", 10000) { }

    EvmNetwork network() const override { return network_; }
    void setNetwork(EvmNetwork network) override
    {
        network_ = network;
        emit networkChanged();
    }
    const std::optional<std::string>& address() const override { return address_; }
    const Balances& balances() const override { return balances_; }
    bool pricesEnabled() const override { return pricesEnabled_; }
    void setPricesEnabled(bool enabled) override
    {
        pricesEnabled_ = enabled;
        emit pricesEnabledChanged();
    }
    const std::string& fiatCurrency() const override { return fiatCurrency_; }
    void setFiatCurrency(const std::string& code) override
    {
        fiatCurrency_ = code;
        emit fiatCurrencyChanged();
    }
    KeyManager keyManager() const override { return keys_; }
    std::shared_ptr<Preferences> preferences() const override { return preferences_; }
    std::shared_ptr<HttpClient> http() const override { return http_; }
    std::shared_ptr<Clock> clock() const override { return clock_; }

    // New records go to the front, so `history` runs newest first.
    void recordSend(const TransactionRecord& record) override { history.insert(history.begin(), record); }
    // Every update is logged, even one whose hash matches no record; only the first record with
    // that hash gets the new status.
    void updateRecord(const std::string& hash, TransactionRecord::Status status) override
    {
        updates.emplace_back(hash, status);
        for (auto& record : history)
            if (record.hash == hash) {
                record.status = status;
                break;
            }
    }
    void refreshBalances() override { ++refreshCount; }
    void walletDeleted() override { ++deletedCount; }
    void didCreateWallet(const KeyManager::UnlockedWallet& wallet) override
    {
        createdAddresses.push_back(wallet.address);
    }
    // No vault opens here: the sheets' and onboarding's tests never unlock.
    QCoro::Task<std::optional<std::string>> unlockAsync(KeyManager::Password) override
    {
        co_return std::string("No vault here.");
    }
    // As the state's: one at a time, through this context's key manager and didCreateWallet.
    QCoro::Task<std::optional<std::string>> createWallet(SecureString phrase, SecureString password,
                                                         std::stop_token cancel,
                                                         std::function<void()> beforeSealing) override
    {
        // A second call made while a sealing is still awaited gets creatingElsewhereMessage at
        // once and does not touch the vault.
        if (creating_) co_return std::string(creatingElsewhereMessage);
        creating_ = true;
        auto sealing =
            sealFirstWallet(keyManager(), std::move(phrase), std::move(password), cancel, std::move(beforeSealing));
        auto sealed = co_await std::move(sealing);
        creating_ = false;
        // An empty outer value is a failure and returns its error. An engaged but empty inner
        // value ends with no error, no signal and no recorded address.
        if (!sealed.value) co_return sealed.error;
        if (*sealed.value) {
            // The signal is emitted before didCreateWallet appends the address, so a handler of
            // the signal does not yet see it in `createdAddresses`.
            emit firstWalletSealed();
            didCreateWallet(**sealed.value);
        }
        co_return std::nullopt;
    }

    // No chains: the sheets' screens have none.
    const std::map<std::string, Decimal>& fiatPrices() const override { return fiatPrices_; }
    bool chainSendRunning(const ChainState&) const override { return false; }
    void setChainSendRunning(const ChainState&, bool) override { }
    void keepChainSendOutcome(const ChainState&, SendOutcome, unsigned long long) override { }
    // The generation stays at 0 because this context never switches wallets.
    unsigned long long walletGeneration() const override { return 0; }
    std::optional<SendOutcome> takeChainSendOutcome(const ChainState&) override { return std::nullopt; }
    QCoro::Task<std::optional<std::string>> switchBitcoinNetworkAsync(btc::Network, KeyManager::Password) override
    {
        co_return std::string("No Bitcoin wallet here.");
    }

    // Test controls.
    void createVault() { keys_.saveWallet(testPhrase, testPassword); }
    void setBalances(Balances balances)
    {
        balances_ = std::move(balances);
        emit balancesChanged();
    }
    void setAddress(std::optional<std::string> address)
    {
        address_ = std::move(address);
        emit addressChanged();
    }
    // Only this network's override key is written; the other networks keep their built-in
    // endpoints, which `http_` refuses.
    void pointAt(const std::string& url, EvmNetwork network) { preferences_->set(rpcOverrideKey(network), url); }
    const KeyManager& vault() const { return keys_; }
    const std::shared_ptr<MemoryPreferences>& memoryPreferences() const { return preferences_; }
    const std::shared_ptr<FakeClock>& fakeClock() const { return clock_; }

    std::vector<TransactionRecord> history;
    std::vector<std::pair<std::string, TransactionRecord::Status>> updates;
    int refreshCount = 0;
    int deletedCount = 0;
    std::vector<std::string> createdAddresses;

private:
    TempFolder folder_;
    KeyManager keys_;
    EvmNetwork network_ = EvmNetwork::baseSepolia;
    std::optional<std::string> address_ = std::string(evmTestAddress);
    Balances balances_;
    bool pricesEnabled_ = false;
    std::string fiatCurrency_ = "USD";
    std::shared_ptr<MemoryPreferences> preferences_ = std::make_shared<MemoryPreferences>();
    std::shared_ptr<HttpClient> http_ = std::make_shared<LoopbackOnlyHttp>();
    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    bool creating_ = false;
    std::map<std::string, Decimal> fiatPrices_;
    ChainEntries chains_;

protected:
    // `chains_` is never filled, so the base class finds no chain entries.
    ChainEntries& chains() override { return chains_; }
    const ChainEntries& chains() const override { return chains_; }
};

} // namespace tarnwell::testing
