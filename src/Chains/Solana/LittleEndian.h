/*
 * Appends or reads unsigned integers of any width, least significant byte first.
 */
#pragma once

#include "Platform/SecureBytes.h"

#include <concepts>
#include <cstdint>
#include <optional>

namespace tarnwell::sol {

template <std::unsigned_integral T>
void appendLittleEndian(Bytes& out, T value)
{
    // For a uint32_t of 0x01020304, this appends 04 03 02 01.
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

template <std::unsigned_integral T>
std::optional<T> readLittleEndian(ByteView in, std::size_t offset)
{
    // offset > size is tested first so that size - offset cannot wrap; reading a uint64_t at
    // offset 5 of a 12-byte view gives nullopt.
    if (offset > in.size() || in.size() - offset < sizeof(T)) return std::nullopt;
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(in[offset + i]) << (8 * i);
    return value;
}

} // namespace tarnwell::sol
