/*
 * Computes two checksums: CRC-16/XMODEM bit by bit, and CRC-32C byte by byte through a 256-entry
 * table built once on first use. Both return 0 for empty input.
 */
#include "Chains/TON/Checksums.h"

#include <array>

namespace tarnwell::ton {

namespace {

std::array<std::uint32_t, 256> makeCrc32cTable() noexcept
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            // In the reflected form bits leave at the low end, so the reversed polynomial is xored
            // in whenever the dropped bit was 1.
            c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

} // namespace

std::uint16_t crc16Xmodem(ByteView data) noexcept
{
    std::uint16_t crc = 0;
    for (std::uint8_t byte : data) {
        crc ^= static_cast<std::uint16_t>(byte) << 8;
        for (int k = 0; k < 8; ++k) {
            crc =
                (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

std::uint32_t crc32c(ByteView data) noexcept
{
    static const auto table = makeCrc32cTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) {
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

} // namespace tarnwell::ton
