/*
 * Writes and reads Solana's compact-u16 length prefix. decodeLength refuses every byte string
 * appendLength cannot produce, so each length has a single accepted spelling of one to three
 * bytes.
 */
#include "Chains/Solana/ShortVec.h"

namespace tarnwell::sol::ShortVec {

void appendLength(Bytes& out, std::uint16_t length)
{
    // Worked example: 300 is written as 0xAC (0x2C with the continuation bit) then 0x02. 65535
    // needs three bytes: 0xFF 0xFF 0x03.
    std::uint32_t rest = length;
    while (true) {
        std::uint8_t byte = rest & 0x7f;
        rest >>= 7;
        if (rest == 0) {
            out.push_back(byte);
            return;
        }
        out.push_back(byte | 0x80);
    }
}

Bytes encodeLength(std::uint16_t length)
{
    Bytes out;
    appendLength(out, length);
    return out;
}

std::optional<Decoded> decodeLength(ByteView in)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i >= in.size()) return std::nullopt;
        std::uint8_t byte = in[i];
        // A zero continuation byte after the first would be a second spelling of a shorter value.
        if (i > 0 && byte == 0) return std::nullopt;
        value |= static_cast<std::uint32_t>(byte & 0x7f) << (7 * i);
        if ((byte & 0x80) == 0) {
            // A third byte carries 7 more bits, so values up to 2^21-1 reach this test. A third
            // byte of 0x04 or more exceeds 0xffff and is refused.
            if (value > 0xffff) return std::nullopt;
            return Decoded{static_cast<std::uint16_t>(value), i + 1};
        }
        if (i == 2) return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tarnwell::sol::ShortVec
