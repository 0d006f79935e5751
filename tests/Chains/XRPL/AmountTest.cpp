/*
 * Checks XRPL amount parsing and encoding against hand-worked cases and against
 * ripple-binary-codec. Decimal text is parsed into a normal form, with mantissa and exponent, or
 * refused with a reason. XRP drop amounts get their positive bit, and currency codes are built
 * from three letters or 40 hex digits. The last test encodes every value with both our code and
 * the codec and compares the bytes.
 */
#include "Chains/XRPL/Amount.h"
#include "Chains/XRPL/XRPLError.h"
#include "Utils/Hex.h"
#include "interop/xrpl/XrplOracle.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::xrpl;

namespace {
constexpr const char* rlusdHex = "524C555344000000000000000000000000000000";
constexpr const char* testnetIssuer = "rQhWct2fv4Vc4KRjRgMrxa8xPN9Zx9iLKV";

std::string upper(std::string s)
{
    // Hex::bare output is upper-cased before comparing with upper-case hex from the constants and
    // the oracle.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

TEST(XrplAmount, NormalFormOfPlainDecimals)
{
    struct Case {
        const char* text;
        std::uint64_t mantissa;
        int exponent;
    };
    // The mantissa is normalised into [10^15, 10^16), so 12.5 becomes 1,250,000,000,000,000 ×
    // 10^-14. Leading and trailing zeros and a bare leading or trailing point do not change the
    // result.
    const Case cases[] = {
        {"1", 1'000'000'000'000'000, -15},
        {"12.5", 1'250'000'000'000'000, -14},
        {"1000000000", 1'000'000'000'000'000, -6},
        {"0.000000000000001", 1'000'000'000'000'000, -30},
        {"9999999999999999", 9'999'999'999'999'999, 0},
        {"1.234567890123456", 1'234'567'890'123'456, -15},
        {"00012.50000", 1'250'000'000'000'000, -14},
        {".5", 5'000'000'000'000'000, -16},
        {"5.", 5'000'000'000'000'000, -15},
    };
    for (const auto& c : cases) {
        const auto result = parseIssuedValue(c.text);
        ASSERT_TRUE(result.value) << c.text;
        EXPECT_EQ(result.value->mantissa, c.mantissa) << c.text;
        EXPECT_EQ(result.value->exponent, c.exponent) << c.text;
    }
}

TEST(XrplAmount, RefusesWhatTheLedgerWouldRound)
{
    struct Case {
        const char* text;
        std::optional<IssuedValueProblem> problem; // nullopt: accepted
    };
    // More than 16 significant digits cannot fit the mantissa and are refused instead of rounded.
    // Trailing zeros are absorbed by the exponent, so 10^21 passes. Signs, exponent notation,
    // whitespace and commas are malformed.
    const Case cases[] = {
        {"12345678901234567", IssuedValueProblem::tooPrecise},
        {"1.0000000000000001", IssuedValueProblem::tooPrecise},
        {"1234567890.1234567", IssuedValueProblem::tooPrecise},
        {"1000000000000000000000", std::nullopt}, // one significant digit
        {"", IssuedValueProblem::malformed},
        {".", IssuedValueProblem::malformed},
        {"-1", IssuedValueProblem::malformed},
        {"1e5", IssuedValueProblem::malformed},
        {"1.2.3", IssuedValueProblem::malformed},
        {" 1", IssuedValueProblem::malformed},
        {"1\n", IssuedValueProblem::malformed},
        {"1,5", IssuedValueProblem::malformed},
    };
    for (const auto& c : cases) {
        const auto result = parseIssuedValue(c.text);
        if (!c.problem) {
            EXPECT_TRUE(result.value) << c.text;
        } else {
            EXPECT_FALSE(result.value) << c.text;
            EXPECT_EQ(result.problem, *c.problem) << c.text;
        }
    }
    // 10^96 needs exponent 81 once the mantissa is 10^15 and is refused; 10^95 needs 80 and is
    // accepted, so 80 is the largest exponent.
    EXPECT_EQ(parseIssuedValue("1" + std::string(96, '0')).problem, IssuedValueProblem::outOfRange);
    EXPECT_TRUE(parseIssuedValue("1" + std::string(95, '0')).value);
    // 10^-82 needs exponent -97 in normal form, one below what the ledger stores.
    EXPECT_EQ(parseIssuedValue("0." + std::string(81, '0') + "1").problem, IssuedValueProblem::outOfRange);
    // 10^-81 needs exponent -96 and is the smallest accepted.
    EXPECT_TRUE(parseIssuedValue("0." + std::string(80, '0') + "1").value);
    // Zero in any spelling parses to a value whose isZero holds, not to a normal form.
    EXPECT_TRUE(parseIssuedValue("0").value->isZero());
    EXPECT_TRUE(parseIssuedValue("0.000").value->isZero());
}

TEST(XrplAmount, XrpDropsCarryThePositiveBit)
{
    // The drops are written as a big-endian 64-bit word with 0x40 set in the top byte, so 12 drops
    // end in 0c.
    EXPECT_EQ(Hex::bare(encodeXrpAmount(0)), "4000000000000000");
    EXPECT_EQ(Hex::bare(encodeXrpAmount(12)), "400000000000000c");
    EXPECT_EQ(Hex::bare(encodeXrpAmount(1'000'000)), "40000000000f4240");
    EXPECT_EQ(Hex::bare(encodeXrpAmount(maxDrops)), "416345785d8a0000");
    // maxDrops is the largest value accepted; one more throws XRPLError.
    EXPECT_THROW(encodeXrpAmount(maxDrops + 1), XRPLError);
}

TEST(XrplAmount, CurrencyCodes)
{
    const auto rlusd = currencyFromCode(rlusdHex);
    ASSERT_TRUE(rlusd);
    EXPECT_EQ(upper(Hex::bare(*rlusd)), rlusdHex);
    // A 40-digit hex code is accepted in either case and gives the same bytes.
    EXPECT_EQ(currencyFromCode("524c555344000000000000000000000000000000"), rlusd);
    const auto usd = currencyFromCode("USD");
    ASSERT_TRUE(usd);
    // A three-character code sits inside an otherwise zero 20-byte field.
    EXPECT_EQ(Hex::bare(*usd), "0000000000000000000000005553440000000000");
    // "XRP", an all-zero code, a two-letter code, a non-alphanumeric symbol and a non-hex digit
    // are all refused.
    EXPECT_FALSE(currencyFromCode("XRP"));
    EXPECT_FALSE(currencyFromCode(std::string(40, '0')));
    EXPECT_FALSE(currencyFromCode("US"));
    EXPECT_FALSE(currencyFromCode("U$D"));
    EXPECT_FALSE(currencyFromCode("524C55534400000000000000000000000000000G"));
}

// Our encoding of each value against ripple-binary-codec's, and our refusals against its errors.
TEST(XrplAmount, MatchesRippleBinaryCodec)
{
    const std::vector<std::string> values = {
        "1",
        "12.5",
        "1000000000",
        "0.000000000000001",
        "9999999999999999",
        "1.234567890123456",
        "00012.50000",
        ".5",
        "0",
        "0.000",
        "123456789012345.6",
        "1000000000000000000000",
        "12345678901234567",
        "1.0000000000000001",
        "1" + std::string(96, '0'),
        "1" + std::string(95, '0'),
        "99.99",
        "0.1",
    };
    nlohmann::json requests = nlohmann::json::array();
    for (const auto& v : values)
        requests.push_back(
            {{"op", "encode"},
             {"json", {{"LimitAmount", {{"currency", rlusdHex}, {"issuer", testnetIssuer}, {"value", v}}}}}});
    // The oracle answers each request in order, so answers[i] belongs to values[i].
    const auto answers = tarnwell::testing::xrpl::runOracle(requests);
    const Currency currency = *currencyFromCode(rlusdHex);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto ours = parseIssuedValue(values[i]);
        const auto& answer = answers[i];
        // Where the codec reports an error, our parser must refuse too; where it succeeds, the
        // assertion below requires ours to succeed.
        if (answer.contains("error")) {
            EXPECT_FALSE(ours.value) << values[i] << ": " << answer["error"];
            continue;
        }
        ASSERT_TRUE(ours.value) << values[i];
        // The oracle's hex: field header 63, then value, currency, issuer.
        const std::string theirs = answer["hex"].get<std::string>();
        // The issuer is left empty because only the value and currency are compared.
        const Bytes encoded = encodeIssuedAmount(IssuedAmount{*ours.value, currency, AccountID{}});
        // Skipping the codec's 2-digit field header leaves 56 hex digits: the 8-byte value and
        // then the 20-byte currency.
        EXPECT_EQ(upper(Hex::bare(encoded)).substr(0, 56), theirs.substr(2, 56)) << values[i];
    }
}
