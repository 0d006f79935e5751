/*
 * Builds one Balances snapshot for an address: native wei first, then each token's balanceOf call
 * result, keyed by token symbol.
 */
#include "Services/BalanceService.h"

#include "Chains/Ethereum/Erc20.h"
#include "Chains/Ethereum/Token.h"
#include "Utils/HexQuantity.h"

namespace tarnwell::BalanceService {

Balances fetch(std::string_view address, EvmNetwork network, EvmRpcClient& rpc, std::stop_token stop)
{
    Balances balances;
    balances.ethWei = rpc.balance(address, stop);
    for (const Token& token : Token::available(network)) {
        const auto contract = token.address(network);
        // A token with no contract on this network gets no entry in tokenUnits, not a zero.
        if (!contract) continue;
        // Depends only on the address, so a null here skips every token.
        const auto data = eth::erc20BalanceOfData(address);
        if (!data) continue;
        const std::string result = rpc.call(*contract, *data, stop);
        // A contract that answers nonsense shows zero rather than failing the refresh.
        balances.tokenUnits[token.symbol] = Hex::toInteger(result).value_or(0);
    }
    return balances;
}

} // namespace tarnwell::BalanceService
