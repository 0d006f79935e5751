#pragma once

#include "Platform/SecureBytes.h"

#include <cstdint>

namespace tarnwell::ton {

// CRC-16/XMODEM (poly 0x1021, init 0): the check of user-friendly addresses.
std::uint16_t crc16Xmodem(ByteView data) noexcept;
// CRC-32C (Castagnoli, reflected): the optional trailer of a bag of cells.
std::uint32_t crc32c(ByteView data) noexcept;

} // namespace tarnwell::ton
