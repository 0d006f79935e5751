#pragma once

#include "Platform/SecureBytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::eth {

// "0x" and the EIP-55 mixed-case form of a 20-byte address.
std::string checksumAddress(ByteView address20);
// The same from 40 hex digits of any case (no prefix); nullopt when they are not 40 hex digits.
std::optional<std::string> checksumAddress(std::string_view hex40);

} // namespace tarnwell::eth
