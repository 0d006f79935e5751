/*
 * Parses an address of exactly 42 characters, "0x" or "0X" then hex, into its 20 bytes, or gives
 * nothing.
 */
#include "Chains/Ethereum/Address.h"

#include "Utils/Hex.h"

namespace tarnwell::eth {

std::optional<Bytes> addressBytes(std::string_view text)
{
    if (text.size() != 42 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    auto bytes = Hex::data(text.substr(2));
    if (!bytes || bytes->size() != 20) return std::nullopt;
    return bytes;
}

} // namespace tarnwell::eth
