/*
 * Computes EIP-55 checksummed addresses: it lowercases the digits, takes the Keccak-256 of that
 * lowercase ASCII text, and uppercases each letter whose matching hash nibble is 8 or more.
 */
#include "Chains/Ethereum/Eip55.h"

#include "Platform/Crypto.h"
#include "Utils/Hex.h"

namespace tarnwell::eth {

std::optional<std::string> checksumAddress(std::string_view hex40)
{
    if (hex40.size() != 40) return std::nullopt;
    std::string lower(hex40);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    }
    const Bytes hash = crypto::keccak256(asBytes(lower));
    std::string out = "0x";
    for (std::size_t i = 0; i < 40; ++i) {
        // Digit i takes the high nibble of hash byte i/2 when i is even and the low nibble when
        // odd; for example, i=3 reads byte 1's low nibble.
        const unsigned nibble = (i % 2 == 0) ? (hash[i / 2] >> 4) : (hash[i / 2] & 0xF);
        char c = lower[i];
        if (c >= 'a' && c <= 'f' && nibble >= 8) c = static_cast<char>(c - 'a' + 'A');
        out += c;
    }
    return out;
}

std::string checksumAddress(ByteView address20) { return *checksumAddress(Hex::bare(address20)); }

} // namespace tarnwell::eth
