#include "Chains/Ethereum/Network.h"
#include "Chains/Ethereum/Token.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

using namespace tarnwell;

// Every built-in contract and explorer root is pinned against a source of its own: the
// Uniswap default token list wherever it names the token on that chain, the table of
// the wallet's design for the rest. A swapped or mistyped contract fails one of the two.
namespace {

using Pair = std::pair<std::string, EvmNetwork>; // token name, network

const std::filesystem::path tokenListPath = std::filesystem::path(TARNWELL_TEST_DIR) / "interop" / "tokens"
                                          / "node_modules" / "@uniswap" / "default-token-list" / "build"
                                          / "uniswap-default.tokenlist.json";

// The list's symbols for a token where they differ from ours: bridged DAI on Avalanche is
// "DAI.e" there, Tether on Arbitrum One "USDT0" (the same contract, upgraded in place).
std::vector<std::string> listSymbols(const Token& token)
{
    if (token.symbol == "DAI") return {"DAI", "DAI.e"};
    if (token.symbol == "USDT") return {"USDT", "USDT0"};
    return {token.symbol};
}

struct ListEntry {
    std::string address;
    unsigned decimals;
};

// The list's entries by chain id and symbol; a symbol listed twice on one chain is left out.
std::map<std::pair<unsigned long long, std::string>, ListEntry> readTokenList()
{
    std::ifstream in(tokenListPath);
    if (!in) return {};
    const auto list = nlohmann::json::parse(in, nullptr, false);
    std::map<std::pair<unsigned long long, std::string>, ListEntry> out;
    std::set<std::pair<unsigned long long, std::string>> twice;
    if (!list.is_object() || !list.contains("tokens")) return {};
    for (const auto& t : list["tokens"]) {
        const auto key = std::make_pair(t.at("chainId").get<unsigned long long>(), t.at("symbol").get<std::string>());
        if (!out.emplace(key, ListEntry{t.at("address").get<std::string>(), t.at("decimals").get<unsigned>()}).second)
            twice.insert(key);
    }
    for (const auto& key : twice) out.erase(key);
    return out;
}

} // namespace

TEST(TokenContracts, AgreeWithTheUniswapTokenListWhereItNamesThem)
{
    const auto list = readTokenList();
    ASSERT_FALSE(list.empty()) << "token list missing: run scripts/install-deps (npm ci in tests/interop/tokens)";
    std::set<Pair> compared;
    for (const Token& token : Token::all()) {
        for (const auto& [network, contract] : token.addresses) {
            const unsigned long long chainID = networkConfig(network).chainID;
            for (const std::string& symbol : listSymbols(token)) {
                const auto entry = list.find({chainID, symbol});
                if (entry == list.end()) continue;
                SCOPED_TRACE(token.name + " on " + std::string(rawValue(network)));
                EXPECT_EQ(contract, entry->second.address); // EIP-55 text on both sides
                EXPECT_EQ(token.decimals, entry->second.decimals);
                compared.insert({token.name, network});
                break;
            }
        }
    }
    // What the list covers; the rest is pinned by the table test below.
    const std::set<Pair> expected = {
        {"USD Coin", EvmNetwork::baseMainnet},       {"USD Coin", EvmNetwork::ethereum},
        {"USD Coin", EvmNetwork::arbitrum},          {"USD Coin", EvmNetwork::optimism},
        {"USD Coin", EvmNetwork::polygon},           {"USD Coin", EvmNetwork::avalanche},
        {"USD Coin (BNB peg)", EvmNetwork::bnb},     {"Bridged USDC", EvmNetwork::arbitrum},
        {"Bridged USDC", EvmNetwork::optimism},      {"Bridged USDC", EvmNetwork::polygon},
        {"Tether USD", EvmNetwork::ethereum},        {"Tether USD", EvmNetwork::arbitrum},
        {"Tether USD", EvmNetwork::optimism},        {"Tether USD", EvmNetwork::polygon},
        {"Tether USD", EvmNetwork::avalanche},       {"Tether USD (BNB peg)", EvmNetwork::bnb},
        {"Dai Stablecoin", EvmNetwork::baseMainnet}, {"Dai Stablecoin", EvmNetwork::ethereum},
        {"Dai Stablecoin", EvmNetwork::arbitrum},    {"Dai Stablecoin", EvmNetwork::optimism},
        {"Dai Stablecoin", EvmNetwork::polygon},     {"Dai Stablecoin", EvmNetwork::bnb},
        {"Dai Stablecoin", EvmNetwork::avalanche},   {"Sky Dollar", EvmNetwork::ethereum},
        {"Euro Coin", EvmNetwork::baseMainnet},
    };
    EXPECT_EQ(compared, expected);
}

TEST(TokenContracts, TheRestAndEveryExplorerRootAsTheTableGivesThem)
{
    struct ContractRow {
        const Token& token;
        EvmNetwork network;
        const char* contract;
    };
    // Contracts the token list does not name on their chain.
    const ContractRow contracts[] = {
        {Token::usdc(), EvmNetwork::baseSepolia, "0x036CbD53842c5426634e7929541eC2318f3dCF7e"},
        {Token::usdc(), EvmNetwork::linea, "0x176211869cA2b568f2A7D4EE941E073a821EE1ff"},
        {Token::usdce(), EvmNetwork::avalanche, "0xA7D7079b0FEaD91F3e65f86E8915Cb59c1a4C664"},
        {Token::usdce(), EvmNetwork::gnosis, "0x2a22f9c3b484c3629090FeED35F17Ff8F88f76F0"},
        {Token::usdce(), EvmNetwork::scroll, "0x06eFdBFf2a14a7c8E15944D1F4A48F9F95F663A4"},
        {Token::usdt(), EvmNetwork::baseMainnet, "0xfde4C96c8593536E31F229EA8f37b2ADa2699bb2"},
        {Token::usdt(), EvmNetwork::gnosis, "0x4ECaBa5870353805a9F068101A40E0f32ed605C6"},
        {Token::usdt(), EvmNetwork::linea, "0xA219439258ca9da29E9Cc4cE5596924745e12B93"},
        {Token::usdt(), EvmNetwork::scroll, "0xf55BEC9cafDbE8730f096Aa55dad6D22d44099Df"},
        {Token::dai(), EvmNetwork::linea, "0x4AF15ec2A0BD43Db75dd04E62FAA3B8EF36b00d5"},
        {Token::dai(), EvmNetwork::scroll, "0xcA77eB3fEFe3725Dc33bccB54eDEFc3D9f764f97"},
        {Token::usds(), EvmNetwork::baseMainnet, "0x820C137fa70C8691f0e44Dc420a5e53c168921Dc"},
    };
    std::size_t pinned = 0;
    for (const ContractRow& row : contracts) {
        SCOPED_TRACE(row.token.name + " on " + std::string(rawValue(row.network)));
        EXPECT_EQ(row.token.address(row.network), row.contract);
        ++pinned;
    }
    std::size_t all = 0;
    for (const Token& token : Token::all()) all += token.addresses.size();
    EXPECT_EQ(pinned + 25, all); // with the 25 the token list pins, every contract once

    const std::map<EvmNetwork, const char*> explorers = {
        {EvmNetwork::baseSepolia, "https://sepolia.basescan.org"},
        {EvmNetwork::baseMainnet, "https://basescan.org"},
        {EvmNetwork::ethereum, "https://etherscan.io"},
        {EvmNetwork::arbitrum, "https://arbiscan.io"},
        {EvmNetwork::optimism, "https://optimistic.etherscan.io"},
        {EvmNetwork::polygon, "https://polygonscan.com"},
        {EvmNetwork::bnb, "https://bscscan.com"},
        {EvmNetwork::avalanche, "https://snowtrace.io"},
        {EvmNetwork::gnosis, "https://gnosisscan.io"},
        {EvmNetwork::linea, "https://lineascan.build"},
        {EvmNetwork::scroll, "https://scrollscan.com"},
    };
    ASSERT_EQ(explorers.size(), allNetworks().size());
    for (EvmNetwork network : allNetworks())
        EXPECT_EQ(networkConfig(network).explorerBase, explorers.at(network)) << rawValue(network);
}
