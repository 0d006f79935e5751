#pragma once

#include "Chains/Ethereum/Network.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell {

// A known stablecoin and its ERC-20 contract per network. The table is fixed.
struct Token {
    std::string symbol;
    std::string name;
    unsigned decimals = 0;
    std::map<EvmNetwork, std::string> addresses; // EIP-55 text

    const std::string& id() const noexcept { return symbol; }
    std::optional<std::string> address(EvmNetwork network) const;
    bool operator==(const Token&) const = default;

    static const Token& usdc();
    static const Token& usdcBNB();
    static const Token& usdce();
    static const Token& usdt();
    static const Token& usdtBNB();
    static const Token& dai();
    static const Token& usds();
    static const Token& eurc();
    static const std::vector<Token>& all();
    // The tokens with a contract on `network`, in all() order.
    static std::vector<Token> available(EvmNetwork network);
};

} // namespace tarnwell
