#include "Platform/Base64.h"

#include <gtest/gtest.h>

#include <random>

namespace tarnwell {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Base64Test, Rfc4648Vectors)
{
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64::encode(asBytes(plain)), encoded) << plain;
        const auto decoded = base64::decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(*decoded, bytesOf(plain)) << encoded;
    }
}

TEST(Base64Test, StandardAlphabetOnly)
{
    const Bytes high = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(base64::encode(high), "+/+/");
    EXPECT_EQ(base64::decode("+/+/"), high);
    const Bytes all = {0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20, 0x92, 0x8b, 0x30, 0xd3, 0x8f, 0x41, 0x14, 0x93, 0x51,
                       0x55, 0x97, 0x61, 0x96, 0x9b, 0x71, 0xd7, 0x9f, 0x82, 0x18, 0xa3, 0x92, 0x59, 0xa7, 0xa2, 0x9a,
                       0xab, 0xb2, 0xdb, 0xaf, 0xc3, 0x1c, 0xb3, 0xd3, 0x5d, 0xb7, 0xe3, 0x9e, 0xbb, 0xf3, 0xdf, 0xbf};
    EXPECT_EQ(base64::encode(all), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    EXPECT_EQ(base64::decode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"), all);
}

TEST(Base64Test, EverythingElseIsRejected)
{
    const std::vector<std::string> rejected = {
        "Zg",                    // missing padding
        "Zg=",                   // short padding
        "Zm8",                   // missing padding
        "Zm9vY",                 // length not a multiple of four
        "Zg===",                 // too much padding
        "Z===",                  // three padding characters
        "====",                  // padding only
        "=Zg=",                  // padding first
        "Zg=a",                  // data after padding
        "Zg==Zm8=",              // padding before the end
        "Zm9v\n",                // line break
        "Zm9v\r\nYmFy",          // line break inside
        " Zm9v",                 // leading blank
        "Zm9v ",                 // trailing blank
        "Zm 9v",                 // blank inside
        "Zm9v\t",                // tab
        "-_-_",                  // URL-safe alphabet
        "Zm9-",                  // URL-safe character
        "Zm9_",                  // URL-safe character
        "Zh==",                  // padding bits not zero (one byte)
        "Zm9=",                  // padding bits not zero (two bytes)
        "Zm8=Zm8=",              // two padded groups
        "Zm9v.",                 // punctuation
        "Zm9v!===",              // punctuation
        "\xc3\xa9\xc3\xa9",      // non-ASCII
        std::string("Zm\0v", 4), // NUL
    };
    for (const auto& text : rejected) EXPECT_FALSE(base64::decode(text).has_value()) << "accepted: " << text;
}

TEST(Base64Test, RoundTripsEveryLength)
{
    std::mt19937 random(20240611);
    for (std::size_t length = 0; length < 200; ++length) {
        Bytes data(length);
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
        const std::string encoded = base64::encode(data);
        EXPECT_EQ(encoded.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        const auto decoded = base64::decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << length;
        EXPECT_EQ(*decoded, data) << length;
    }
}

} // namespace
} // namespace tarnwell
