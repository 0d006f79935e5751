#pragma once

#include "App/State/BitcoinBackend.h"
#include "App/State/ChainEntry.h"
#include "Chains/Bitcoin/Network.h"
#include "Chains/Solana/Network.h"
#include "Chains/TON/Network.h"
#include "Chains/Tron/Network.h"
#include "Chains/XRPL/Network.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace tarnwell {

// The poll cycles a chain refreshes in: those whose count leaves `at` when divided by `every`.
struct PollTurn {
    int every = 1;
    int at = 0;
    constexpr bool includes(std::int64_t cycle) const { return cycle % every == at; }
};

// One chain of the table: its network and service, its published state's base, and what the
// central state and the home screen read of it.
template <class Net, class Service, class Base = ChainState>
struct ChainRow {
    using Entry = ChainEntry<Net, Service, Base>;
    // The network its state shows until the chain's service has said which is chosen.
    typename Net::Value first;
    PollTurn poll;
    // Its screen's name: "XRPL" is the view XRPL/XRPLView.qml and home's menu item "menuXRPL".
    std::string_view screen;
};

// Every chain beside the EVM, one row each, in the order the state sets them up and polls them
// and home's menu lists them. Naming a service here declares it; a unit that calls one, or reads
// its chain's typed state, includes the service's header (ChainServices.h has them all).
inline constexpr std::tuple chainTable{
    ChainRow<btc::Network, BitcoinBackend, BitcoinChainState>{btc::Network::signet, {4, 0}, "Bitcoin"},
    ChainRow<sol::Network, class SolanaService>{sol::Network::devnet, {2, 0}, "Solana"},
    ChainRow<tron::Network, class TronService>{tron::Network::nile, {2, 1}, "Tron"},
    ChainRow<xrpl::Network, class XRPLService>{xrpl::Network::testnet, {4, 1}, "XRPL"},
    ChainRow<ton::Network, class TONService>{ton::Network::testnet, {4, 3}, "TON"},
};

namespace chain_table {
template <class Rows>
struct Of;
template <class... Row>
struct Of<std::tuple<Row...>> {
    using Entries = std::tuple<typename Row::Entry...>;
    using Services = std::tuple<std::shared_ptr<typename Row::Entry::Service>...>;
    template <class Net>
    static constexpr std::size_t indexOf()
    {
        constexpr bool matches[] = {std::is_same_v<typename Row::Entry::Network, Net>...};
        std::size_t index = 0;
        while (index < sizeof...(Row) && !matches[index]) ++index;
        return index;
    }
};
using Table = Of<std::remove_cv_t<decltype(chainTable)>>;
} // namespace chain_table

inline constexpr std::size_t chainCount = std::tuple_size_v<std::remove_cv_t<decltype(chainTable)>>;
// Each chain's entry in the central state, and each chain's service, in the table's order.
using ChainEntries = chain_table::Table::Entries;
using ChainServiceSlots = chain_table::Table::Services;
// The place of the chain whose network is `Net` in the table.
template <class Net>
inline constexpr std::size_t chainIndex = chain_table::Table::indexOf<Net>();
template <class Net>
requires(chainIndex<Net> < chainCount) using ChainEntryFor = std::tuple_element_t<chainIndex<Net>, ChainEntries>;
// The chain's published state and its service, by its network.
template <class Net>
using ChainStateFor = typename ChainEntryFor<Net>::State;
template <class Net>
using ChainServiceFor = typename ChainEntryFor<Net>::Service;

} // namespace tarnwell
