#pragma once

#include "Chains/Solana/PublicKey.h"

#include <cstdint>
#include <optional>

namespace tarnwell::sol {

// An SPL token account (the 165-byte layout of the Token program).
struct TokenAccount {
    static constexpr std::size_t size = 165;
    enum class State : std::uint8_t { uninitialized = 0, initialized = 1, frozen = 2 };

    PublicKey mint;
    PublicKey owner;
    std::uint64_t amount = 0;
    std::optional<PublicKey> delegate;
    State state = State::uninitialized;
    std::optional<std::uint64_t> isNative; // rent-exempt reserve of a wrapped-SOL account
    std::uint64_t delegatedAmount = 0;
    std::optional<PublicKey> closeAuthority;

    // nullopt for data shorter than 165 bytes, an uninitialised account, an unknown state
    // or an option tag other than 0 or 1.
    static std::optional<TokenAccount> decode(ByteView data);
};

} // namespace tarnwell::sol
