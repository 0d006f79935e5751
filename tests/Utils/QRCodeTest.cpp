/*
 * Checks QRCode::image by rendering text and reading it back with zbar. Several addresses, sides
 * and UTF-8 text must decode to the exact input. The same input must give the same picture, with
 * only black and white pixels and a light edge. Over-long text, or a side that is zero, negative
 * or NaN, must give no image.
 */
#include "Utils/QRCode.h"

#include <gtest/gtest.h>
#include <zbar.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace tarnwell {
namespace {
using namespace zbar;

// Reads the picture as a screen shows it: drawn on a white background.
std::optional<std::string> decode(const QRCode::Image& picture)
{
    // A light margin of a quarter side on each edge: a side of 240 gets 60 pixels each way, on a
    // 360-pixel canvas.
    const int pad = picture.side / 4;
    const int side = picture.side + 2 * pad;
    // Every pixel starts at 255, so the margin is white and the picture is copied into its centre.
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(side) * side, 255);
    for (int y = 0; y < picture.side; ++y)
        for (int x = 0; x < picture.side; ++x) canvas[(y + pad) * side + x + pad] = picture.at(x, y);

    // The destroy functions run on every return path, including the early nullopt returns.
    std::unique_ptr<zbar_image_scanner_t, void (*)(zbar_image_scanner_t*)> scanner(zbar_image_scanner_create(),
                                                                                   zbar_image_scanner_destroy);
    // Turns every symbology off, then only QR on, so no other barcode kind is reported. Binary
    // mode hands back the raw bytes undecoded.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    std::unique_ptr<zbar_image_t, void (*)(zbar_image_t*)> image(zbar_image_create(), zbar_image_destroy);
    // Y800 is 8-bit grey, one byte per pixel, the same layout as the canvas.
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), side, side);
    // No cleanup handler is given, so zbar does not free the buffer. The canvas is declared before
    // the image and so outlives it.
    zbar_image_set_data(image.get(), canvas.data(), canvas.size(), nullptr);
    // Zero symbols and a scan error both count as no result.
    if (zbar_scan_image(scanner.get(), image.get()) <= 0) return std::nullopt;
    const zbar_symbol_t* symbol = zbar_image_first_symbol(image.get());
    if (!symbol) return std::nullopt;
    // Built from pointer and length, so the bytes are kept whole, whatever they contain.
    return std::string(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
}

TEST(QRCodeTest, AnAddressDecodesBackExactly)
{
    const std::string address = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
    const auto picture = QRCode::image(address, 240);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->side, 240);
    // One byte per pixel, side × side in all.
    EXPECT_EQ(picture->pixels.size(), 240u * 240u);
    EXPECT_EQ(decode(*picture), address);
}

TEST(QRCodeTest, OtherChainsAddressesAndSidesDecode)
{
    const std::vector<std::string> texts{
        "tb1qcr8te4kr609gcawutmrza0j4xv80jy8zeqchgx",       "TNPeeaaFB7K9cmo4uQpcU32zGK8G1NYqeL",
        "UQBvI0aFLnw2QbZgjMPCLRdtRHxhUyinQudg6sdiohIwg5jL", "rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe",
        "EWvLQmX1wMkKbWR8xwwDMRyCFgBBx8Jk3jbSy9uojgt1",
    };
    for (const auto& text : texts) {
        // 333.7 checks that a side with a fraction still yields a picture that decodes.
        for (double side : {200.0, 240.0, 333.7}) {
            const auto picture = QRCode::image(text, side);
            ASSERT_TRUE(picture.has_value()) << text;
            EXPECT_EQ(decode(*picture), text) << text << " at " << side;
        }
    }
}

TEST(QRCodeTest, NonAsciiTextIsItsUtf8Bytes)
{
    const std::string text = "Zürich → 東京";
    const auto picture = QRCode::image(text, 240);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(decode(*picture), text);
}

TEST(QRCodeTest, SameInputSamePicture)
{
    EXPECT_EQ(QRCode::image("0xabc", 240), QRCode::image("0xabc", 240));
    EXPECT_NE(QRCode::image("0xabc", 240), QRCode::image("0xabd", 240));
}

TEST(QRCodeTest, OnlyDarkAndLightPixelsWithALightMargin)
{
    const auto picture = QRCode::image("0x9858EfFD232B4033E47d90003D41EC34EcaEda94", 240);
    ASSERT_TRUE(picture.has_value());
    // Grey values would mean antialiasing; only 0 and 255 may appear.
    for (auto p : picture->pixels) EXPECT_TRUE(p == 0 || p == 255);
    // The top row and left column must be light, as the margin.
    for (int i = 0; i < picture->side; ++i) {
        EXPECT_EQ(picture->at(i, 0), 255);
        EXPECT_EQ(picture->at(0, i), 255);
    }
}

TEST(QRCodeTest, TooLongTextOrNoSideGivesNoImage)
{
    // 2331 bytes must still fit and 2332 must not, pinning the capacity boundary.
    EXPECT_TRUE(QRCode::image(std::string(2331, 'a'), 240).has_value());
    EXPECT_FALSE(QRCode::image(std::string(2332, 'a'), 240).has_value());
    EXPECT_FALSE(QRCode::image("0xabc", 0).has_value());
    EXPECT_FALSE(QRCode::image("0xabc", -5).has_value());
    EXPECT_FALSE(QRCode::image("0xabc", std::numeric_limits<double>::quiet_NaN()).has_value());
}

} // namespace
} // namespace tarnwell
