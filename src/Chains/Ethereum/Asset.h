#pragma once

#include "Chains/Ethereum/Token.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwell {

// What a balance row or a send is about: the network's native coin or one known token.
class Asset {
public:
    static Asset native() { return Asset(); }
    static Asset token(Token token) { return Asset(std::move(token)); }

    bool isNative() const noexcept { return !token_.has_value(); }
    // The token of a token asset; nullptr for the native coin.
    const Token* tokenValue() const noexcept { return token_ ? &*token_ : nullptr; }

    // "native", or "token-" followed by the token's symbol.
    std::string id() const;
    std::string symbol(EvmNetwork network) const;
    std::string name(EvmNetwork network) const;
    unsigned decimals() const noexcept { return token_ ? token_->decimals : 18; }

    // The network's tokens in table order, then the native coin.
    static std::vector<Asset> available(EvmNetwork network);

    bool operator==(const Asset&) const = default;

private:
    Asset() = default;
    explicit Asset(Token token) : token_(std::move(token)) { }
    std::optional<Token> token_;
};

} // namespace tarnwell
