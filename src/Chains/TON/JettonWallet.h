#pragma once

#include "Chains/TON/Address.h"

#include <array>
#include <cstdint>

namespace tarnwell::ton {

// Where the jetton wallet of `owner` for the jetton `master` lives, for jettons built on
// the stablecoin contract (USDT among them): the address of its state init, whose code
// is the library cell of `walletCodeHash` and whose data is status 0, balance 0, the
// owner and the master. Only that contract can move the owner's jettons, so a wallet
// named by a server is checked against this.
Address stablecoinJettonWalletAddress(const Address& owner, const Address& master,
                                      const std::array<std::uint8_t, 32>& walletCodeHash);

} // namespace tarnwell::ton
