#pragma once

#include <QImage>

#include <optional>
#include <string>

namespace tarnwell::testing {

// The text of the one QR code in the picture, as a phone camera would read it off the screen.
std::optional<std::string> readQR(const QImage& picture);

} // namespace tarnwell::testing
