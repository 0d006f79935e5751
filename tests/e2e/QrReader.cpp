/*
 * Reads the text of a QR code from a Qt image: the image is padded with a white border, packed
 * into one grey byte per pixel and scanned by zbar, set to look for QR codes alone.
 */
#include "e2e/QrReader.h"

#include <zbar.h>

#include <memory>

namespace tarnwell::testing {

std::optional<std::string> readQR(const QImage& picture)
{
    // zbar reads 8-bit grey, rows packed; a white margin gives the code its quiet zone.
    const int margin = 16;
    QImage grey(picture.width() + 2 * margin, picture.height() + 2 * margin, QImage::Format_Grayscale8);
    grey.fill(Qt::white);
    const QImage source = picture.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < source.height(); ++y)
        std::copy_n(source.constScanLine(y), source.width(), grey.scanLine(y + margin) + margin);
    std::string pixels;
    pixels.reserve(static_cast<std::size_t>(grey.width()) * grey.height());
    // QImage rows are padded to four bytes, so only each row's first width bytes are appended: a
    // 133-pixel row sits in a 136-byte line.
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());

    std::unique_ptr<zbar::zbar_image_scanner_t, void (*)(zbar::zbar_image_scanner_t*)> scanner(
        zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
    // Every symbology is switched off before QR alone is switched back on.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    std::unique_ptr<zbar::zbar_image_t, void (*)(zbar::zbar_image_t*)> image(zbar::zbar_image_create(),
                                                                             zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), grey.width(), grey.height());
    // No cleanup handler is given, so `pixels` keeps owning the buffer and must outlive the scan.
    zbar::zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);
    // Both an error (negative) and no symbol found (zero) give no text.
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return std::nullopt;
    const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get());
    if (!symbol) return std::nullopt;
    // The explicit length keeps a payload holding zero bytes whole.
    return std::string(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
}

} // namespace tarnwell::testing
