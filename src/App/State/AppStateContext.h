/*
 * Adapts an AppState to the WalletContext interface that the sheets are written against. Through
 * it the sheets read and change the network, the address, the balances and the price settings, and
 * they start sends, refreshes and wallet creation, without holding the state themselves. Every
 * member is an override of WalletContext, and the only data is one guarded pointer to the state.
 */
#pragma once

#include "App/State/AppState.h"
#include "App/State/WalletContext.h"

#include <QPointer>

namespace tarnwell {

// The sheets' view of the running program's AppState. Without a state (it has gone) it
// reads as locked on the default network and changes nothing.
class AppStateContext : public WalletContext {
    Q_OBJECT
public:
    explicit AppStateContext(AppState* state);

    EvmNetwork network() const override;
    void setNetwork(EvmNetwork network) override;
    std::optional<std::string> address() const override;
    Balances balances() const override;
    bool pricesEnabled() const override;
    void setPricesEnabled(bool enabled) override;
    std::string fiatCurrency() const override;
    void setFiatCurrency(const std::string& code) override;
    KeyManager keyManager() const override;
    std::shared_ptr<Preferences> preferences() const override;
    std::shared_ptr<HttpClient> http() const override;
    std::shared_ptr<Clock> clock() const override;
    std::shared_ptr<RPCService> makeRPC(EvmNetwork network) const override;
    void recordSend(const TransactionRecord& record) override;
    void updateRecord(const std::string& hash, TransactionRecord::Status status) override;
    void refreshBalances() override;
    void walletDeleted() override;
    void didCreateWallet(const KeyManager::UnlockedWallet& wallet) override;
    QCoro::Task<std::optional<std::string>> createWallet(SecureString phrase, SecureString password,
                                                         std::stop_token cancel,
                                                         std::function<void()> beforeSealing) override;

private:
    // A QPointer, which Qt clears when the AppState object is destroyed; a null pointer here is
    // the gone state described above.
    QPointer<AppState> state_;
};

} // namespace tarnwell
