#pragma once

namespace tarnwell::testing {

// The test wallet's phrase: the public one of the published BIP-39 vectors (all-zero entropy),
// whose accounts every chain's vectors and fixtures name. It holds nothing of value; never use
// it for anything real.
inline constexpr const char* testPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

} // namespace tarnwell::testing
