#pragma once

namespace tarnwell::testing {

// The public test phrase and the password the screen tests seal it with.
inline constexpr const char* screenPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
inline constexpr const char* screenPassword = "correct horse";

} // namespace tarnwell::testing
