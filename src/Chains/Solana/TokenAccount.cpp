/*
 * Decodes the 165-byte SPL token account layout at fixed offsets, with readOption reading its
 * three optional fields. A bad option tag or state byte makes the whole decode nullopt.
 */
#include "Chains/Solana/TokenAccount.h"

#include "Chains/Solana/LittleEndian.h"

namespace tarnwell::sol {
namespace {

// A 4-byte little-endian tag (0 none, 1 some) followed by the value's bytes.
template <class T, class Read>
bool readOption(ByteView data, std::size_t offset, Read read, std::optional<T>& out)
{
    auto tag = readLittleEndian<std::uint32_t>(data, offset);
    if (!tag || *tag > 1) return false;
    // With tag 0, `out` is left as it was, which for a fresh TokenAccount is nullopt.
    if (*tag == 1) out = read(offset + 4);
    return true;
}

} // namespace

std::optional<TokenAccount> TokenAccount::decode(ByteView data)
{
    if (data.size() < size) return std::nullopt;
    // The dereferences cannot fail: the size check above keeps every fixed offset read inside the
    // first 165 bytes.
    auto key = [&](std::size_t offset) { return *PublicKey::fromBytes(data.subspan(offset, PublicKey::length)); };
    auto u64 = [&](std::size_t offset) { return *readLittleEndian<std::uint64_t>(data, offset); };

    TokenAccount account;
    account.mint = key(0);
    account.owner = key(32);
    account.amount = u64(64);
    // Layout: the delegate tag is at 72 and its key at 76. The state byte is at 108. The isNative
    // tag is at 109 and its value at 113. delegatedAmount is at 121. The closeAuthority tag is at
    // 129 and its key at 133, which ends at 165.
    if (!readOption(data, 72, key, account.delegate)) return std::nullopt;
    std::uint8_t state = data[108];
    if (state == 0 || state > 2) return std::nullopt;
    account.state = static_cast<State>(state);
    if (!readOption(data, 109, u64, account.isNative)) return std::nullopt;
    account.delegatedAmount = u64(121);
    if (!readOption(data, 129, key, account.closeAuthority)) return std::nullopt;
    return account;
}

} // namespace tarnwell::sol
