/*
 * Builds ERC-20 call data: a 4-byte function selector followed by ABI words for the address and,
 * for a transfer, the amount.
 */
#include "Chains/Ethereum/Erc20.h"

#include "Utils/HexQuantity.h"

namespace tarnwell::eth {

// balanceOf(address)
std::optional<Bytes> erc20BalanceOfData(std::string_view owner)
{
    auto address = Hex::data(owner);
    if (!address || address->size() != 20) return std::nullopt;
    Bytes out{0x70, 0xa0, 0x82, 0x31};
    const Bytes word = Hex::abiWord(*address);
    out.insert(out.end(), word.begin(), word.end());
    return out;
}

// transfer(address,uint256)
std::optional<Bytes> erc20TransferData(std::string_view to, const BigUInt& amount)
{
    auto address = Hex::data(to);
    // An invalid recipient yields nothing rather than encoding a wrong address.
    if (!address || address->size() != 20) return std::nullopt;
    Bytes out{0xa9, 0x05, 0x9c, 0xbb};
    const Bytes recipient = Hex::abiWord(*address);
    const Bytes value = Hex::abiWord(amount);
    out.insert(out.end(), recipient.begin(), recipient.end());
    // The recipient word comes before the amount word, matching the order of transfer's
    // parameters.
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

} // namespace tarnwell::eth
