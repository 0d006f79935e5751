#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarnwell {

// The shape of every chain's network class (btc::Network, sol::Network, ton::Network,
// tron::Network, xrpl::Network, each in its chain's Network.h): a small value over `enum Value`
// with its main network `mainnet` and the list of all, the text it is stored as, the name it is
// shown by, whether it is a test network, and its explorer's pages.
template <class Net>
concept ChainNetwork = requires(const Net network, std::string_view text)
{
    requires std::is_enum_v<typename Net::Value>;
    requires std::default_initializable<Net>;
    requires std::same_as<decltype(Net(Net::mainnet)), Net>;
    static_cast<typename Net::Value>(network);
    requires std::convertible_to<decltype(Net::allCases().size()), std::size_t>;
    requires std::convertible_to<decltype(network.rawValue()), std::string_view>;
    requires std::same_as<decltype(Net::fromRawValue(text)), std::optional<Net>>;
    requires std::convertible_to<decltype(network.displayName()), std::string_view>;
    requires std::same_as<decltype(network.isTestnet()), bool>;
    requires std::convertible_to<decltype(network.explorerTxURL(text)), std::optional<std::string>>;
    requires std::convertible_to<decltype(network.explorerAddressURL(text)), std::optional<std::string>>;
};

// What the central state's entry of a chain (App/State/ChainEntry.h) needs of the chain's
// service: one account, set up from the phrase, on the network the service has stored; its
// address; a switch of network, which the service stores; and its balances, which the chain's
// published state holds as they are. Every call but the reads blocks its (worker) thread.
// Bitcoin's wallet has steps of its own (App/State/BitcoinBackend.h).
template <class Service, class Net>
concept ChainService = ChainNetwork<Net> && requires(Service& service, const Service& read, std::string_view phrase,
                                                     Net network, std::stop_token stop)
{
    typename Service::Balances;
    service.configure(phrase);
    requires std::same_as<decltype(read.isConfigured()), bool>;
    requires std::same_as<decltype(read.currentNetwork()), Net>;
    requires std::same_as<decltype(read.publicAddress()), std::optional<std::string>>;
    service.switchNetwork(network);
    requires std::same_as<decltype(service.fetchBalances(stop)), typename Service::Balances>;
};

} // namespace tarnwell
