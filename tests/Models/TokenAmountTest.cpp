/*
 * Checks the decimal text conversion for token amounts, which are held as whole base units.
 * `parse` takes text and a count of decimals and returns an optional big integer. `format` turns
 * an amount back into text and can cap the number of fraction digits. Table tests compare each
 * result with a value built by the local `big` helper. A final loop checks that formatting an
 * amount and parsing the text again gives back the starting value.
 */
#include "Models/TokenAmount.h"

#include <gtest/gtest.h>

using namespace tarnwell;

namespace {
// Dereferences the parse result without checking it, so every string passed in must be plain
// decimal digits; only test literals are used.
BigUInt big(const char* digits) { return *bigint::parseDecimal(digits); }
} // namespace

TEST(TokenAmount, ParseTable)
{
    struct Case {
        const char* text;
        unsigned decimals;
        const char* expected;
    };
    // A comma counts as the decimal point, surrounding white space (including non-ASCII white
    // space) is dropped, and leading and trailing zeros are allowed. The value is scaled by ten to
    // the power of the decimals: "1,5" with 6 decimals gives 1500000.
    const Case cases[] = {
        {" 1,5 ", 6, "1500000"},
        {"1.000", 6, "1000000"},
        {".5", 18, "500000000000000000"},
        {"5.", 6, "5000000"},
        {"0.123456", 6, "123456"},
        {"12", 0, "12"},
        {"007", 0, "7"},
        {"0", 6, "0"},
        {"\t\n2.5\u2003", 1, "25"},
        {"0010.0100", 4, "100100"},
        {"123456789012345678901234567890", 0, "123456789012345678901234567890"},
    };
    for (const Case& c : cases) {
        const auto got = TokenAmount::parse(c.text, c.decimals);
        // ASSERT ends the test at the first refused text, so the dereference on the next line
        // never runs on an empty result.
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(*got, big(c.expected)) << c.text;
    }
}

TEST(TokenAmount, ParseRefusals)
{
    struct Case {
        const char* text;
        unsigned decimals;
    };
    // More fraction digits than the decimals allow is refused rather than rounded: "0.1234567" at
    // 6 and "1.5" at 0. Signs, exponents, inner separators, a comma next to a dot, and digits
    // outside ASCII are refused too.
    const Case cases[] = {
        {"1,000.5", 6},    {".", 6},   {",", 6},     {"", 6},     {"   ", 6},  {"0.1234567", 6}, {"1.5", 0}, {"-1", 6},
        {"+1", 6},         {"1e3", 6}, {"1 000", 6}, {"1..2", 6}, {"0x10", 6}, {"\u0663", 6}, // Arabic-Indic three
        {"\u00b2", 6},                                                                        // superscript two
        {"\u00bd", 6},     // vulgar fraction one half
        {"\uff11", 6},     // full-width one
        {"1\u00a0000", 6}, // inner no-break space
        {"1'000", 6},
    };
    for (const Case& c : cases) EXPECT_FALSE(TokenAmount::parse(c.text, c.decimals)) << c.text;
}

TEST(TokenAmount, FormatTable)
{
    struct Case {
        const char* value;
        unsigned decimals;
        std::optional<unsigned> limit;
        const char* expected;
    };
    // Trailing fraction zeros are dropped, and so is a point with nothing after it. A limit cuts
    // digits rather than rounding: 1999999999999999999 at 18 decimals with limit 8 gives
    // 1.99999999, and 1500000 at 6 with limit 0 gives 1.
    const Case cases[] = {
        {"1234500", 6, {}, "1.2345"},
        {"1000000", 6, {}, "1"},
        {"0", 6, {}, "0"},
        {"0", 0, {}, "0"},
        {"123456789", 6, 2u, "123.45"},
        {"1", 18, 8u, "0"},
        {"1500000", 6, 0u, "1"},
        {"1000000000000000000000000000000", 18, {}, "1000000000000"},
        {"987654321", 0, {}, "987654321"},
        {"1", 6, {}, "0.000001"},
        {"1999999999999999999", 18, 8u, "1.99999999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TokenAmount::format(big(c.value), c.decimals, c.limit), c.expected) << c.value;
    // The expected 0.0021 is 2100000000000000 divided by ten to the 18th.
    EXPECT_EQ(TokenAmount::formatWei(big("2100000000000000"), 8), "0.0021");
}

TEST(TokenAmount, FormatThenParseRoundTrips)
{
    // The last value has a nonzero final unit at 18 decimals, so losing any fraction digit in
    // `format` would show up as a mismatch.
    for (const char* v : {"0", "1", "10", "123456789", "1000000000000000001"}) {
        for (unsigned d : {0u, 6u, 18u}) {
            const auto text = TokenAmount::format(big(v), d);
            EXPECT_EQ(TokenAmount::parse(text, d), big(v)) << v << "/" << d;
        }
    }
}
