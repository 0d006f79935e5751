#pragma once

#include "Platform/SecureBytes.h"

#include <optional>
#include <string_view>

namespace tarnwell::eth {

// "0x" and 40 hex digits of any case to the 20 address bytes; the checksum is not enforced.
std::optional<Bytes> addressBytes(std::string_view text);

} // namespace tarnwell::eth
