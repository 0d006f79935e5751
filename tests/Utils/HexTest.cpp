/*
 * Checks Hex on several tasks. It turns hex text into bytes and reads it as an unsigned integer
 * capped at 256 bits. It writes integers as minimal quantities and bytes as full text, and pads
 * values to 32-byte ABI words.
 */
#include "Utils/HexQuantity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnwell;

TEST(Hex, DataTable)
{
    struct Case {
        const char* text;
        std::optional<Bytes> expected;
    };
    // An odd digit count gets a leading zero nibble ("0xabc" gives 0a bc). The 0x prefix is
    // optional but must be lowercase, and empty text or a bare prefix gives no bytes.
    const Case cases[] = {
        {"0xabc", Bytes{0x0a, 0xbc}},
        {"0x", Bytes{}},
        {"", Bytes{}},
        {"DEADbeef", Bytes{0xde, 0xad, 0xbe, 0xef}},
        {"0X12", std::nullopt},
        {"zz", std::nullopt},
        {"0x0g", std::nullopt},
        {"0x 1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex::data(c.text), c.expected) << c.text;
}

TEST(Hex, IntegersAndQuantities)
{
    // A bare prefix reads as zero, and an uppercase X is refused here as it is in data.
    EXPECT_EQ(Hex::toInteger("0x"), BigUInt(0));
    EXPECT_EQ(Hex::toInteger("0xFF"), BigUInt(255));
    EXPECT_EQ(Hex::toInteger("ff"), BigUInt(255));
    EXPECT_EQ(Hex::toInteger("0x0000000000000000000000000000000000000000000000000de0b6b3a7640000"),
              BigUInt(1000000000000000000ULL));
    EXPECT_FALSE(Hex::toInteger("0x1g"));
    EXPECT_FALSE(Hex::toInteger("0X1"));
    // A quantity has no leading zeros, except the single digit of zero itself.
    EXPECT_EQ(Hex::quantity(0), "0x0");
    EXPECT_EQ(Hex::quantity(255), "0xff");
    EXPECT_EQ(Hex::quantity(BigUInt(1) << 64), "0x10000000000000000");
    // Byte text keeps every byte, leading zeros included, and is just the prefix when there are no
    // bytes.
    EXPECT_EQ(Hex::string({}), "0x");
    EXPECT_EQ(Hex::string(Bytes{0x00, 0xAB}), "0x00ab");
}

TEST(Hex, IntegersStopAt256Bits)
{
    // 2^256 − 1, the largest value any case accepts.
    const BigUInt max = (BigUInt(1) << 256) - 1;
    struct Case {
        std::string text;
        std::optional<BigUInt> expected;
    };
    // The cap counts significant digits, not text length. Leading zeros are skipped, so 200 zeros
    // before 64 f's still fit, while 65 significant digits or a stray bad character fail.
    const std::vector<Case> cases = {
        {"0x" + std::string(64, 'f'), max},
        {"0x" + std::string(64, 'F'), max},
        {"0x1" + std::string(64, '0'), std::nullopt}, // 2^256: 65 digits
        {"0x" + std::string(65, 'f'), std::nullopt},
        {"0x" + std::string(200, '0') + std::string(64, 'f'), max}, // leading zeros carry nothing
        {"0x" + std::string(400000, '0'), BigUInt(0)},
        {"0x" + std::string(400000, '7'), std::nullopt}, // refused before any arithmetic
        {"0x" + std::string(70, '0') + "g", std::nullopt},
        {"0x00abc", BigUInt(0xabc)},
        {"0x123", BigUInt(0x123)}, // odd digit counts
        {"1234567890abcdef1", (BigUInt(0x1234567890abcdefULL) << 4) | 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex::toInteger(c.text), c.expected) << c.text.substr(0, 80);
    // Whatever the length, the digits read the way they are written.
    for (std::size_t digits = 1; digits <= 64; ++digits) {
        const std::string text(digits, 'a');
        BigUInt expected = 0;
        // Each 'a' is digit 10, so two digits give 10 × 16 + 10 = 170.
        for (std::size_t i = 0; i < digits; ++i) expected = expected * 16 + 10;
        EXPECT_EQ(Hex::toInteger(text), expected) << digits;
    }
}

TEST(Hex, AbiWords)
{
    // Bytes 0 to 32, so which end is dropped can be seen.
    Bytes b33(33);
    for (std::size_t i = 0; i < 33; ++i) b33[i] = static_cast<std::uint8_t>(i);
    // Input longer than 32 bytes keeps its last 32 and drops the first.
    EXPECT_EQ(Hex::abiWord(b33), Bytes(b33.begin() + 1, b33.end()));
    EXPECT_EQ(Hex::abiWord(BigUInt(0)), Bytes(32, 0));
    Bytes b20(20, 0x11);
    Bytes expected(12, 0);
    expected.insert(expected.end(), b20.begin(), b20.end());
    // Shorter input is padded on the left: 12 zero bytes, then the 20 given.
    EXPECT_EQ(Hex::abiWord(b20), expected);
    // Integers are big-endian: 258 is 0x0102, so the last byte is 2.
    EXPECT_EQ(Hex::abiWord(BigUInt(258)).back(), 2);
}
