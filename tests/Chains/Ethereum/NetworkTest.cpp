/*
 * Tests the EVM network catalogue and the token tables. It covers raw-name round trips, each
 * network's ChainConfig, how rpcURLs puts a preference override ahead of the built-in endpoints,
 * the L1 fee oracle addresses, explorer links, and which assets each network offers.
 * MapPreferences implements the virtual core of Preferences over a std::map, so each override case
 * can be stored and then replaced in turn. The token tests pin symbols, names, decimals,
 * per-network contract counts and the EIP-55 form of every contract, and they check Asset ids and
 * equality.
 */
#include "Chains/Ethereum/Network.h"
#include "Chains/Ethereum/AddressValidator.h"
#include "Chains/Ethereum/Asset.h"
#include "Platform/Preferences.h"

#include <gtest/gtest.h>
#include <map>

using namespace tarnwell;

namespace {
// Only the virtual core; the typed getters are not needed here.
class MapPreferences : public Preferences {
public:
    // An absent key gives nullopt, which rpcURLs treats as having no override.
    std::optional<PreferenceValue> value(const std::string& key) const override
    {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    // Setting a key replaces any earlier value, which lets the override loop reuse one key.
    void set(const std::string& key, PreferenceValue v) override { values[key] = std::move(v); }
    void remove(const std::string& key) override { values.erase(key); }
    std::map<std::string, PreferenceValue> values;
};
} // namespace

TEST(EvmNetwork, StringFormsRoundTripAndMatchExactly)
{
    // The two ends of the list fix the order: Base Sepolia comes first and Scroll last.
    ASSERT_EQ(allNetworks().size(), 11u);
    // Every network's raw value maps back to that same network.
    for (EvmNetwork n : allNetworks()) EXPECT_EQ(networkFromRawValue(rawValue(n)), n);
    EXPECT_EQ(networkFromRawValue("baseMainnet"), EvmNetwork::baseMainnet);
    // Matching is exact, so a different case, a trailing space or a shortened name gives nothing.
    for (const char* bad : {"BaseMainnet", "base", "", "baseMainnet "}) EXPECT_FALSE(networkFromRawValue(bad)) << bad;
    EXPECT_EQ(rawValue(allNetworks().front()), "baseSepolia");
    EXPECT_EQ(rawValue(allNetworks().back()), "scroll");
}

TEST(EvmNetwork, ConfigTable)
{
    struct Row {
        EvmNetwork n;
        unsigned long long id;
        const char* name;
        const char* symbol;
        const char* coin;
        FeeModel fee;
    };
    const Row rows[] = {
        {EvmNetwork::baseSepolia, 84532, "Base Sepolia", "ETH", "Ether", FeeModel::opStackL1Fee},
        {EvmNetwork::baseMainnet, 8453, "Base", "ETH", "Ether", FeeModel::opStackL1Fee},
        {EvmNetwork::ethereum, 1, "Ethereum", "ETH", "Ether", FeeModel::eip1559},
        {EvmNetwork::arbitrum, 42161, "Arbitrum One", "ETH", "Ether", FeeModel::arbitrumInclusive},
        {EvmNetwork::optimism, 10, "OP Mainnet", "ETH", "Ether", FeeModel::opStackL1Fee},
        {EvmNetwork::polygon, 137, "Polygon", "POL", "Polygon Ecosystem Token", FeeModel::eip1559},
        {EvmNetwork::bnb, 56, "BNB Chain", "BNB", "BNB", FeeModel::zeroBaseFee},
        {EvmNetwork::avalanche, 43114, "Avalanche C-Chain", "AVAX", "Avalanche", FeeModel::eip1559},
        {EvmNetwork::gnosis, 100, "Gnosis", "xDAI", "xDAI (dollar-pegged)", FeeModel::eip1559},
        {EvmNetwork::linea, 59144, "Linea", "ETH", "Ether", FeeModel::lineaPinnedBase},
        {EvmNetwork::scroll, 534352, "Scroll", "ETH", "Ether", FeeModel::scrollL1Fee},
    };
    for (const Row& r : rows) {
        const ChainConfig& c = networkConfig(r.n);
        EXPECT_EQ(c.chainID, r.id) << r.name;
        EXPECT_EQ(c.displayName, r.name);
        EXPECT_EQ(c.nativeSymbol, r.symbol);
        EXPECT_EQ(c.nativeName, r.coin);
        EXPECT_EQ(c.feeModel, r.fee) << r.name;
        // Base Sepolia is the only testnet in the table.
        EXPECT_EQ(c.isTestnet, r.n == EvmNetwork::baseSepolia);
        EXPECT_TRUE(c.explorerBase.starts_with("https://")) << r.name;
        // There is no trailing slash because the explorer helpers append "/tx/…" or "/address/…"
        // directly, as the link test shows.
        EXPECT_FALSE(c.explorerBase.ends_with("/"));
        for (const auto& url : c.rpcs) EXPECT_TRUE(url.starts_with("https://")) << url;
    }
    // These two networks use second endpoints that need a path and are not a bare host.
    EXPECT_TRUE(networkConfig(EvmNetwork::arbitrum).rpcs[1].ends_with("/rpc"));
    EXPECT_TRUE(networkConfig(EvmNetwork::avalanche).rpcs[1].ends_with("/ext/bc/C/rpc"));
    // One provider serves every network: first everywhere but Base Sepolia, where it is second.
    auto host = [](const std::string& url) { return url.substr(url.rfind('.', url.find('/', 8))); };
    const std::string shared = host(networkConfig(EvmNetwork::ethereum).rpcs[0]);
    EXPECT_EQ(host(networkConfig(EvmNetwork::baseSepolia).rpcs[1]), shared);
    for (EvmNetwork n : allNetworks())
        if (n != EvmNetwork::baseSepolia) EXPECT_EQ(host(networkConfig(n).rpcs[0]), shared) << rawValue(n);
}

TEST(EvmNetwork, OverrideRules)
{
    MapPreferences prefs;
    // With no override set, Ethereum has three built-in endpoints and every other network has two.
    for (EvmNetwork n : allNetworks())
        EXPECT_EQ(rpcURLs(n, prefs).size(), n == EvmNetwork::ethereum ? 3u : 2u) << rawValue(n);
    EXPECT_EQ(rpcOverrideKey(EvmNetwork::baseMainnet), "tarnwell.rpcOverride.baseMainnet");

    struct Case {
        PreferenceValue stored;
        bool used;
    };
    // An override is used only when it is a string beginning with lowercase "http". Leading
    // spaces, uppercase schemes, bare hosts or addresses, empty or blank text, and non-string
    // values all fall back to the built-ins unchanged.
    const Case cases[] = {
        {std::string("http://127.0.0.1:8545"), true},
        {std::string("https://rpc.example.org/v1?key=abc"), true},
        {std::string("httpx://odd.example"), true}, // any scheme beginning with "http"
        {std::string("ftp://files.example.org"), false},
        {std::string("localhost:8545"), false},
        {std::string("127.0.0.1:8545"), false},
        {std::string("rpc.example.org:8545"), false},
        {std::string("http://[::1]:8545/rpc"), true},
        {std::string(""), false},
        {std::string(" https://rpc.example.org"), false},
        {std::string("   "), false},
        {std::string("HTTPS://rpc.example.org"), false},
        {std::int64_t(5), false},
        {true, false},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same Linea key, so only the latest stored value counts.
        prefs.set(rpcOverrideKey(EvmNetwork::linea), c.stored);
        const auto urls = rpcURLs(EvmNetwork::linea, prefs);
        if (c.used) {
            // A used override comes first, followed by both built-in endpoints in their original
            // order.
            ASSERT_EQ(urls.size(), 3u);
            EXPECT_EQ(urls[0], std::get<std::string>(c.stored));
            EXPECT_EQ(urls[1], networkConfig(EvmNetwork::linea).rpcs[0]);
        } else {
            EXPECT_EQ(urls, networkConfig(EvmNetwork::linea).rpcs);
        }
    }
    // An override equal to a built-in endpoint is listed twice.
    prefs.set(rpcOverrideKey(EvmNetwork::linea), networkConfig(EvmNetwork::linea).rpcs[0]);
    EXPECT_EQ(rpcURLs(EvmNetwork::linea, prefs).size(), 3u);
    // Another network's key does not apply.
    EXPECT_EQ(rpcURLs(EvmNetwork::scroll, prefs).size(), 2u);
}

TEST(EvmNetwork, OraclesAndExplorerLinks)
{
    for (EvmNetwork n : allNetworks()) {
        const auto oracle = l1FeeOracle(n);
        // The three networks with the opStackL1Fee model share one oracle address, Scroll has its
        // own, and the rest have none.
        if (n == EvmNetwork::baseSepolia || n == EvmNetwork::baseMainnet || n == EvmNetwork::optimism)
            EXPECT_EQ(oracle, "0x420000000000000000000000000000000000000F");
        else if (n == EvmNetwork::scroll)
            EXPECT_EQ(oracle, "0x5300000000000000000000000000000000000002");
        else
            EXPECT_FALSE(oracle) << rawValue(n);
    }
    EXPECT_EQ(explorerTxURL(EvmNetwork::optimism, "0xAbC"), "https://optimistic.etherscan.io/tx/0xAbC");
    EXPECT_EQ(explorerAddressURL(EvmNetwork::baseSepolia, "0x1"), "https://sepolia.basescan.org/address/0x1");
}

TEST(TokensAndAssets, AvailablePerNetwork)
{
    // Each expected list follows Token::all() order and puts the native asset last.
    const std::map<EvmNetwork, std::vector<std::string>> expected = {
        {EvmNetwork::baseSepolia, {"USDC", "ETH"}},
        {EvmNetwork::baseMainnet, {"USDC", "USDT", "DAI", "USDS", "EURC", "ETH"}},
        {EvmNetwork::ethereum, {"USDC", "USDT", "DAI", "USDS", "ETH"}},
        {EvmNetwork::arbitrum, {"USDC", "USDC.e", "USDT", "DAI", "ETH"}},
        {EvmNetwork::optimism, {"USDC", "USDC.e", "USDT", "DAI", "ETH"}},
        {EvmNetwork::polygon, {"USDC", "USDC.e", "USDT", "DAI", "POL"}},
        {EvmNetwork::bnb, {"USDC", "USDT", "DAI", "BNB"}},
        {EvmNetwork::avalanche, {"USDC", "USDC.e", "USDT", "DAI", "AVAX"}},
        {EvmNetwork::gnosis, {"USDC.e", "USDT", "xDAI"}},
        {EvmNetwork::linea, {"USDC", "USDT", "DAI", "ETH"}},
        {EvmNetwork::scroll, {"USDC.e", "USDT", "DAI", "ETH"}},
    };
    for (const auto& [network, symbols] : expected) {
        std::vector<std::string> got;
        for (const Asset& a : Asset::available(network)) got.push_back(a.symbol(network));
        EXPECT_EQ(got, symbols) << rawValue(network);
        // The native asset is always the last entry, after the tokens.
        EXPECT_TRUE(Asset::available(network).back().isNative());
    }
    const auto bnb = Asset::available(EvmNetwork::bnb);
    // On BNB the first asset is the 18-decimal BNB-peg USDC, not the 6-decimal USD Coin.
    EXPECT_EQ(bnb[0].decimals(), 18u);
    EXPECT_EQ(bnb[0].name(EvmNetwork::bnb), "USD Coin (BNB peg)");
    EXPECT_EQ(bnb[1].name(EvmNetwork::bnb), "Tether USD (BNB peg)");
}

TEST(TokensAndAssets, TheEightTokens)
{
    struct Row {
        const Token& token;
        const char* symbol;
        const char* name;
        unsigned decimals;
        std::size_t networks;
    };
    // networks counts each token's contract entries: 8+1+6+9+1+9+2+1 = 37, the total checked in
    // AddressesIdsAndEquality.
    const Row rows[] = {
        {Token::usdc(), "USDC", "USD Coin", 6, 8},
        {Token::usdcBNB(), "USDC", "USD Coin (BNB peg)", 18, 1},
        {Token::usdce(), "USDC.e", "Bridged USDC", 6, 6},
        {Token::usdt(), "USDT", "Tether USD", 6, 9},
        {Token::usdtBNB(), "USDT", "Tether USD (BNB peg)", 18, 1},
        {Token::dai(), "DAI", "Dai Stablecoin", 18, 9},
        {Token::usds(), "USDS", "Sky Dollar", 18, 2},
        {Token::eurc(), "EURC", "Euro Coin", 6, 1},
    };
    ASSERT_EQ(Token::all().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        // Comparing by position also ties each rows entry to its place in all().
        EXPECT_EQ(Token::all()[i], r.token) << r.name; // all() keeps the table's order
        EXPECT_EQ(r.token.symbol, r.symbol);
        EXPECT_EQ(r.token.name, r.name);
        EXPECT_EQ(r.token.decimals, r.decimals) << r.name;
        EXPECT_EQ(r.token.addresses.size(), r.networks) << r.name;
        // A mistyped contract would almost surely break its own checksum.
        for (const auto& [network, contract] : r.token.addresses)
            EXPECT_EQ(AddressValidator::validate(contract), AddressValidator::Validity::valid(contract))
                << r.name << " on " << rawValue(network);
    }
}

TEST(TokensAndAssets, AddressesIdsAndEquality)
{
    // Plain USDC has no BNB contract, because the BNB peg is a separate Token.
    EXPECT_FALSE(Token::usdc().address(EvmNetwork::bnb));
    EXPECT_EQ(Token::usdcBNB().address(EvmNetwork::bnb), "0x8AC76a51cc950d9822D68b83fE1Ad97B32Cd580d");
    // DAI uses one contract address on both Arbitrum and Optimism.
    EXPECT_EQ(Token::dai().address(EvmNetwork::arbitrum), Token::dai().address(EvmNetwork::optimism));
    EXPECT_EQ(Token::all().size(), 8u);
    std::size_t contracts = 0;
    for (const Token& t : Token::all()) contracts += t.addresses.size();
    EXPECT_EQ(contracts, 37u);
    // Asset ids come from the symbol, so both USDC tokens share "token-USDC", yet Asset equality
    // still tells the two apart.
    EXPECT_EQ(Asset::token(Token::usdc()).id(), "token-USDC");
    EXPECT_EQ(Asset::token(Token::usdcBNB()).id(), "token-USDC");
    EXPECT_NE(Asset::token(Token::usdc()), Asset::token(Token::usdcBNB()));
    EXPECT_EQ(Asset::token(Token::usdc()), Asset::token(Token::usdc()));
    EXPECT_EQ(Token::usdc().id(), "USDC");
    for (EvmNetwork n : allNetworks()) {
        EXPECT_EQ(Asset::native().id(), "native");
        EXPECT_EQ(Asset::native().decimals(), 18u);
        // The native name follows each network's config, so Gnosis, for example, gives "xDAI
        // (dollar-pegged)".
        EXPECT_EQ(Asset::native().name(n), networkConfig(n).nativeName);
    }
    EXPECT_EQ(Asset::native().symbol(EvmNetwork::avalanche), "AVAX");
    EXPECT_EQ(Asset::native().symbol(EvmNetwork::scroll), "ETH");
}
