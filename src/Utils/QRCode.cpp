#include "Utils/QRCode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <qrencode.h>

namespace tarnwell::QRCode {
namespace {

struct QRcodeDeleter {
    void operator()(QRcode* code) const noexcept { QRcode_free(code); }
};

// Quiet margin around the symbol, in modules, as part of the picture itself.
constexpr int margin = 1;

} // namespace

std::optional<Image> image(std::string_view text, double side)
{
    if (!std::isfinite(side)) return std::nullopt;
    const double rounded = std::round(side);
    if (rounded < 1 || rounded > 4096) return std::nullopt;
    const int pixels = static_cast<int>(rounded);

    // Version 0 lets the library pick the smallest symbol that holds the data.
    std::unique_ptr<QRcode, QRcodeDeleter> code(QRcode_encodeData(
        static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0) return std::nullopt;

    const int modules = code->width + 2 * margin;
    Image out;
    out.side = pixels;
    out.pixels.assign(static_cast<std::size_t>(pixels) * pixels, 255);
    // Nearest-neighbour scaling by a factor that is generally not whole: each pixel takes
    // the module under its centre, so modules keep hard edges.
    std::vector<int> moduleOf(pixels);
    for (int p = 0; p < pixels; ++p)
        moduleOf[p] = std::min(modules - 1, static_cast<int>((p + 0.5) * modules / pixels)) - margin;
    for (int y = 0; y < pixels; ++y) {
        const int my = moduleOf[y];
        if (my < 0 || my >= code->width) continue;
        for (int x = 0; x < pixels; ++x) {
            const int mx = moduleOf[x];
            if (mx < 0 || mx >= code->width) continue;
            if (code->data[my * code->width + mx] & 1) out.pixels[static_cast<std::size_t>(y) * pixels + x] = 0;
        }
    }
    return out;
}

} // namespace tarnwell::QRCode
