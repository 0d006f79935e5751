/*
 * Answers an asset's id, symbol and name from its token, or, for the native coin, from the
 * network's configuration, and lists a network's assets.
 */
#include "Chains/Ethereum/Asset.h"

namespace tarnwell {

std::string Asset::id() const { return token_ ? "token-" + token_->symbol : "native"; }

std::string Asset::symbol(EvmNetwork network) const
{
    return token_ ? token_->symbol : networkConfig(network).nativeSymbol;
}

std::string Asset::name(EvmNetwork network) const { return token_ ? token_->name : networkConfig(network).nativeName; }

std::vector<Asset> Asset::available(EvmNetwork network)
{
    std::vector<Asset> out;
    for (Token& token : Token::available(network)) out.push_back(Asset::token(std::move(token)));
    // The native coin goes last, after every token.
    out.push_back(Asset::native());
    return out;
}

} // namespace tarnwell
