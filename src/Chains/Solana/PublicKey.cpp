/*
 * Builds PublicKey values from raw bytes or Base58 text and turns them back into Base58. parse
 * calls fromBase58, which calls fromBytes, so the 32-byte length check sits in one place.
 */
#include "Chains/Solana/PublicKey.h"

#include "Chains/Hd/Base58.h"
#include "Chains/Solana/SolanaError.h"

#include <algorithm>

namespace tarnwell::sol {

std::optional<PublicKey> PublicKey::fromBytes(ByteView bytes)
{
    // Bytes that decode to 31 or 33 bytes are refused here, never padded or cut.
    if (bytes.size() != length) return std::nullopt;
    Array array{};
    std::copy(bytes.begin(), bytes.end(), array.begin());
    return PublicKey(array);
}

std::optional<PublicKey> PublicKey::fromBase58(std::string_view text)
{
    // 32 bytes never need more than 44 characters; refuse longer text before decoding it.
    if (text.empty() || text.size() > 44) return std::nullopt;
    auto decoded = hd::base58::decode(text);
    if (!decoded) return std::nullopt;
    return fromBytes(*decoded);
}

PublicKey PublicKey::parse(std::string_view text)
{
    // This is the throwing form of fromBase58. Empty text, bad Base58 and a wrong length all
    // become the same invalidPublicKey error.
    if (auto key = fromBase58(text)) return *key;
    throw SolanaError(SolanaError::Kind::invalidPublicKey, "Invalid Solana public key.");
}

std::string PublicKey::toBase58() const { return hd::base58::encode(view()); }

} // namespace tarnwell::sol
