#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwell::QRCode {

// A square 8-bit grey picture: 0 is a dark module, 255 light; rows top to bottom.
struct Image {
    int side = 0;
    std::vector<std::uint8_t> pixels; // side * side

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * side + x]; }
    bool operator==(const Image&) const = default;
};

// The text's UTF-8 bytes as a QR code (level M, byte mode) with a one-module margin,
// scaled to `side` by `side` pixels (rounded to whole pixels). Nothing when the text
// does not fit any QR code or the side is not between 1 and 4096 pixels.
std::optional<Image> image(std::string_view text, double side);

} // namespace tarnwell::QRCode
