#pragma once

#include "Platform/SecureBytes.h"
#include "Utils/BigUInt.h"

#include <optional>
#include <string_view>

namespace tarnwell::eth {

// Call data of the token calls the wallet makes: the 4-byte selector and ABI words.
// Nothing when the address is not 20 bytes of hex.
std::optional<Bytes> erc20BalanceOfData(std::string_view owner);
std::optional<Bytes> erc20TransferData(std::string_view to, const BigUInt& amount);

} // namespace tarnwell::eth
