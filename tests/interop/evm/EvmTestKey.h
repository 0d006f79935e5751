#pragma once

// The EVM account of the public test phrase "abandon ... about" (m/44'/60'/0'/0/0).
// A well-known key with no value: never use it for anything real.

#include "Chains/Hd/Bip32.h"
#include "Chains/Hd/Bip39.h"
#include "support/TestPhrase.h"

namespace tarnwell::testing {

inline constexpr const char* evmTestAddress = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";

inline SecureBytes evmTestKey()
{
    const auto root = hd::bip32::masterKey(hd::bip39::seed(testPhrase));
    return hd::bip32::derivePath(root, "m/44'/60'/0'/0/0").key;
}

} // namespace tarnwell::testing
