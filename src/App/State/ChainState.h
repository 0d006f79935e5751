#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include "Services/ChainService.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarnwell {

// What a chain screen reads of its chain's current network.
struct NetworkFacts {
    std::string_view rawValue;
    std::string_view displayName;
    bool testnet = true;
};

// One chain's published state: its account's address, the last refresh's error, its network
// and (in ChainStateOf) its balances. `AppState` holds one per chain and assigns it on the
// interface thread; screens read it and follow its signals. What QML reads of it is text, ""
// for none.
class ChainState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each chain's state is the AppState's.")
    Q_PROPERTY(QString address READ addressQml NOTIFY addressChanged)
    Q_PROPERTY(QString error READ errorQml NOTIFY errorChanged)
    Q_PROPERTY(QString networkName READ networkName NOTIFY networkChanged)

public:
    const std::optional<std::string>& address() const { return address_; }
    void setAddress(std::optional<std::string> value)
    {
        address_ = std::move(value);
        emit addressChanged();
    }
    const std::optional<std::string>& error() const { return error_; }
    void setError(std::optional<std::string> value)
    {
        error_ = std::move(value);
        emit errorChanged();
    }
    QString addressQml() const { return address_ ? QString::fromStdString(*address_) : QString(); }
    QString errorQml() const { return error_ ? QString::fromStdString(*error_) : QString(); }

    virtual NetworkFacts networkFacts() const = 0;
    QString networkName() const { return text(networkFacts().displayName); }
    // The chain's own name, the one its main network carries ("XRP Ledger").
    virtual QString chainName() const = 0;
    // The chain's networks by name, its main network first, and the current one's place there.
    virtual QStringList networkNames() const = 0;
    virtual int networkIndex() const = 0;

    // The chain's refresh, and a switch to the network at `index` of networkNames (none for
    // an unknown index, or where the switch takes more than a pick); they never fail. The
    // central state's entry for the chain runs them.
    virtual QCoro::Task<> refresh() = 0;
    virtual QCoro::Task<> pickNetwork(int index) = 0;

signals:
    void addressChanged();
    void errorChanged();
    // Only when the network changes: a re-pick, or the set-up after an unlock confirming the
    // stored one, is no switch.
    void networkChanged();
    void balancesChanged();

protected:
    static QCoro::Task<> nothing() { co_return; }
    static QString text(std::string_view text)
    {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }

private:
    std::optional<std::string> address_;
    std::optional<std::string> error_;
};

// Bitcoin's state adds its sync and its network switch.
class BitcoinChainState : public ChainState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Bitcoin's state is the AppState's.")
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    // A network switch is under way (from the vault opening to the new wallet's first sync).
    Q_PROPERTY(bool switching READ switching NOTIFY switchingChanged)

public:
    bool syncing() const { return syncing_; }
    void setSyncing(bool value)
    {
        syncing_ = value;
        emit syncingChanged();
    }
    bool switching() const { return switching_ > 0; }
    // Switches may overlap (two windows): the flag holds while any runs.
    void changeSwitching(int delta)
    {
        const bool before = switching();
        switching_ += delta;
        if (before != switching()) emit switchingChanged();
    }

signals:
    void syncingChanged();
    void switchingChanged();

private:
    bool syncing_ = false;
    int switching_ = 0;
};

// The chain's own name, the one its main network carries ("XRP Ledger"); also for the home
// screen's menu, before any state is there.
template <class Net>
QString mainnetNameOf()
{
    const std::string_view name = Net(Net::mainnet).displayName();
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The typed part, one shape for every chain: its network class (`Net`, see ChainNetwork) and
// its service's balances (`Service::Balances`, what its refresh returns; none until a refresh
// has published some). Looked up only where the chain's state is used, so naming the state
// needs no more than the service's declaration. The switch a pick runs is the entry's.
template <ChainNetwork Net, class Service, class Base = ChainState>
class ChainStateOf : public Base {
public:
    using Network = Net;
    using Balances = typename Service::Balances;

    explicit ChainStateOf(Net initial) : network_(initial) { }

    Net network() const { return network_; }
    void setNetwork(Net value)
    {
        if (network_ == value) return;
        network_ = value;
        emit this->networkChanged();
    }
    const std::optional<Balances>& balances() const { return balances_; }
    void setBalances(std::optional<Balances> value)
    {
        balances_ = std::move(value);
        emit this->balancesChanged();
    }
    // The chain's switch to a network, for a pick of the chain's picker.
    virtual QCoro::Task<> switchTo(Net network) = 0;
    // The network at `index` of networkNames, none for an index outside.
    static std::optional<Net> networkAt(int index)
    {
        const auto all = Net::allCases();
        if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return std::nullopt;
        return Net(all[static_cast<std::size_t>(index)]);
    }

    NetworkFacts networkFacts() const override
    {
        return {network_.rawValue(), network_.displayName(), network_.isTestnet()};
    }
    static QString mainnetName() { return mainnetNameOf<Net>(); }
    QString chainName() const override { return mainnetName(); }
    QStringList networkNames() const override
    {
        QStringList names;
        for (const Net network : Net::allCases()) names.append(ChainState::text(network.displayName()));
        return names;
    }
    int networkIndex() const override
    {
        const auto all = Net::allCases();
        const auto found = std::find(all.begin(), all.end(), static_cast<typename Net::Value>(network_));
        return found == all.end() ? -1 : static_cast<int>(found - all.begin());
    }
    QCoro::Task<> pickNetwork(int index) override
    {
        const std::optional<Net> network = networkAt(index);
        return network ? switchTo(*network) : ChainState::nothing();
    }

private:
    Net network_;
    std::optional<Balances> balances_;
};

} // namespace tarnwell
