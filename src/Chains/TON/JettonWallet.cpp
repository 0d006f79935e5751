/*
 * Derives an owner's jetton wallet address on workchain 0 by hashing a state init built from a
 * library code cell and a fresh data cell.
 */
#include "Chains/TON/JettonWallet.h"

#include "Chains/TON/CellBuilder.h"
#include "Chains/TON/Messages.h"

namespace tarnwell::ton {

Address stablecoinJettonWalletAddress(const Address& owner, const Address& master,
                                      const std::array<std::uint8_t, 32>& walletCodeHash)
{
    // The widths and order here must match the contract's initial storage bit for bit; any change
    // changes the hash and so the address.
    const CellRef data = CellBuilder()
                             .storeUint(0, 4) // status
                             .storeCoins(0)   // balance
                             .storeAddress(owner)
                             .storeAddress(master)
                             .build();
    Address address;
    address.workchain = 0;
    address.hash = buildStateInit(Cell::library(walletCodeHash), data)->hash();
    return address;
}

} // namespace tarnwell::ton
