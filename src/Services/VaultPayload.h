#pragma once

#include "Platform/SecureBytes.h"

#include <optional>
#include <string_view>

namespace tarnwell {

// The plaintext sealed in the vault: {"derivationPath":"m\/44'\/60'\/0'\/0\/0","mnemonic":"…"}.
// Written and read by hand into wiped memory, so the phrase never sits in an ordinary string.
struct VaultPayload {
    SecureString mnemonic;
    SecureString derivationPath;

    // Compact JSON, "/" escaped as "\/".
    SecureString encode() const;
    // A JSON object with both keys as strings, in any order; other keys (any value) are
    // ignored. nullopt for anything else.
    static std::optional<VaultPayload> decode(std::string_view json);
};

} // namespace tarnwell
