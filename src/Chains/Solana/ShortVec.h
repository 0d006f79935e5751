#pragma once

#include "Platform/SecureBytes.h"

#include <cstdint>
#include <optional>

namespace tarnwell::sol::ShortVec {

// compact-u16: 7 bits per byte, low bits first, high bit set while more follow.
void appendLength(Bytes& out, std::uint16_t length);
Bytes encodeLength(std::uint16_t length);

struct Decoded {
    std::uint16_t value;
    std::size_t size; // bytes read
};
// nullopt for a truncated, overlong (more than 3 bytes, non-minimal) or out-of-range value.
std::optional<Decoded> decodeLength(ByteView in);

} // namespace tarnwell::sol::ShortVec
