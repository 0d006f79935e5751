/*
 * Checks that Decimal reads plain and exponent text, converts doubles, and prints without trailing
 * zeros or an exponent. It also checks that Decimal compares by value, multiplies and shifts
 * without dropping digits, and refuses malformed text.
 */
#include "Utils/Decimal.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarnwell {
namespace {

// Dereferences the parse result unchecked, so it is only for text the test knows is valid.
Decimal dec(const char* text) { return *Decimal::parse(text); }

TEST(DecimalTest, ParsesAndPrintsPlainText)
{
    EXPECT_EQ(dec("1234.50").toString(), "1234.5");
    EXPECT_EQ(dec("-0.004").toString(), "-0.004");
    // An exponent of -7 moves the point seven places left, so all six zeros after the point are
    // written out.
    EXPECT_EQ(dec("3e-7").toString(), "0.0000003");
    EXPECT_EQ(dec("1.5E3").toString(), "1500");
    EXPECT_EQ(dec("0.000").toString(), "0");
    // The double nearest 0.1 is not exactly 0.1, yet it must print as "0.1", not as its full
    // binary expansion.
    EXPECT_EQ(Decimal::fromDouble(0.1)->toString(), "0.1");
    EXPECT_EQ(Decimal::fromDouble(3000.5)->toString(), "3000.5");
    EXPECT_EQ(Decimal::fromDouble(1e-9)->toString(), "0.000000001");
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).has_value());
    for (const char* bad : {"", "-", ".", "1.2.3", "1e", "abc", "1e99999", "0x10"})
        EXPECT_FALSE(Decimal::parse(bad)) << bad;
    EXPECT_TRUE(dec("1.10") == dec("1.1"));
    EXPECT_LT(dec("1.09"), dec("1.1"));
}

TEST(DecimalTest, ArithmeticCutsNoDigits)
{
    EXPECT_EQ((dec("0.1") * dec("0.2")).toString(), "0.02");
    // Twenty places right gives 1.5 × 10^-20, with every digit written.
    EXPECT_EQ(dec("1.5").shiftedRight(20).toString(), "0.000000000000000000015");
    EXPECT_EQ(dec("1.5").shiftedLeft(3).toString(), "1500");
    // The second argument is the count of places after the point: 12345 with 2 reads 123.45.
    EXPECT_EQ(Decimal(BigUInt(12345), 2).toString(), "123.45");
}

} // namespace
} // namespace tarnwell
