#pragma once

#include "support/TestPhrase.h"

namespace tarnwell::testing {

// The password the screen tests seal the test phrase with.
inline constexpr const char* screenPassword = "correct horse";

} // namespace tarnwell::testing
