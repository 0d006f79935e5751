/*
 * Tests fix the exact text that json::pretty and json::compact write for nlohmann::json values,
 * and check that nlohmann's parser reads that text back to an equal value. Together the tests pin
 * down the format: object keys sorted by byte order, and pretty output indented by two spaces with
 * " : " after keys, while compact output has no white space. Forward slashes and control
 * characters are escaped, other UTF-8 passes through unchanged, and text that is not valid UTF-8
 * throws std::invalid_argument.
 */
#include "Platform/JsonWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarnwell {
namespace {

using Json = nlohmann::json;

// The vault is built with its keys out of order, and the expected text lists them sorted at both
// levels, with every "/" in the base64 strings written as "\/".
TEST(JsonWriterTest, VaultLayoutByteForByte)
{
    const Json vault = {
        {"version", 1},
        {"kdf", {{"salt", "q83vEjRWeJA+/w=="}, {"iterations", 210000}, {"algorithm", "pbkdf2-sha512"}}},
        {"ciphertext", "AAECAwQFBgcICQoL/+8="},
        {"cipher", "aes-256-gcm"},
    };
    const std::string expected = "{\n"
                                 "  \"cipher\" : \"aes-256-gcm\",\n"
                                 "  \"ciphertext\" : \"AAECAwQFBgcICQoL\\/+8=\",\n"
                                 "  \"kdf\" : {\n"
                                 "    \"algorithm\" : \"pbkdf2-sha512\",\n"
                                 "    \"iterations\" : 210000,\n"
                                 "    \"salt\" : \"q83vEjRWeJA+\\/w==\"\n"
                                 "  },\n"
                                 "  \"version\" : 1\n"
                                 "}";
    EXPECT_EQ(json::pretty(vault), expected);
    // Any JSON reader reads the escaped slash back as "/".
    EXPECT_EQ(Json::parse(json::pretty(vault)), vault);
}

TEST(JsonWriterTest, CompactHasNoWhiteSpaceAndEscapesSlashes)
{
    // Sorting applies inside the nested object too ("a" before "z"), while the space inside the
    // string value is kept as is.
    const Json payload = {{"mnemonic", "a/b c"}, {"extra", {{"z", true}, {"a", nullptr}}}};
    EXPECT_EQ(json::compact(payload), R"({"extra":{"a":null,"z":true},"mnemonic":"a\/b c"})");
    EXPECT_EQ(Json::parse(json::compact(payload)), payload);
}

TEST(JsonWriterTest, Scalars)
{
    // Each case holds one scalar, which has no nesting, so pretty and compact must write the same
    // text.
    struct Case {
        Json value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Json(true), "true"},
        {Json(false), "false"},
        {Json(nullptr), "null"},
        {Json(0), "0"},
        {Json(-42), "-42"},
        {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {Json(1.0), "1.0"},
        {Json(0.1), "0.1"},
        {Json(-2.5), "-2.5"},
        {Json(1e300), "1e+300"},
        {Json(std::nan("")), "null"},
        {Json(""), "\"\""},
        {Json("https://x.org/a"), "\"https:\\/\\/x.org\\/a\""},
        {Json("quote \" backslash \\"), "\"quote \\\" backslash \\\\\""},
        {Json("line\nfeed\ttab\rreturn\bback\fform"), "\"line\\nfeed\\ttab\\rreturn\\bback\\fform\""},
        {Json(std::string("nul\0x\x1f", 6)), "\"nul\\u0000x\\u001f\""},
        {Json("\x7f"), "\"\x7f\""},
        {Json("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x91"), "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x91\""},
    };
    for (const auto& c : cases) {
        // Streaming the expected text shows which case failed.
        EXPECT_EQ(json::pretty(c.value), c.expected) << c.expected;
        EXPECT_EQ(json::compact(c.value), c.expected) << c.expected;
    }
}

TEST(JsonWriterTest, FloatsReadBackAsFloatsAndIntegersAsIntegers)
{
    // 3.0 must be written as "3.0" so that the reader keeps it a float, and 5e-324 and pi need
    // every significant digit for the value to compare equal after the round trip.
    const Json values = {{"d", 3.0}, {"i", 3}, {"tiny", 5e-324}, {"pi", 3.141592653589793}};
    const Json back = Json::parse(json::compact(values));
    EXPECT_TRUE(back["d"].is_number_float());
    EXPECT_TRUE(back["i"].is_number_integer());
    EXPECT_EQ(back, values);
}

TEST(JsonWriterTest, NestedArraysOneElementPerLine)
{
    // The empty array and empty object must each print as [] and {} on one line, not opened across
    // lines.
    const Json value = {
        {"list", {1, "two", Json::array({3, Json::object({{"k", "v"}})}), Json::array(), Json::object()}}};
    const std::string expected = "{\n"
                                 "  \"list\" : [\n"
                                 "    1,\n"
                                 "    \"two\",\n"
                                 "    [\n"
                                 "      3,\n"
                                 "      {\n"
                                 "        \"k\" : \"v\"\n"
                                 "      }\n"
                                 "    ],\n"
                                 "    [],\n"
                                 "    {}\n"
                                 "  ]\n"
                                 "}";
    EXPECT_EQ(json::pretty(value), expected);
    EXPECT_EQ(json::compact(value), R"({"list":[1,"two",[3,{"k":"v"}],[],{}]})");
}

TEST(JsonWriterTest, KeysSortedByByteOrder)
{
    // Keys sort on raw bytes before escaping: '1' (0x31) < 'B' (0x42) < '_' (0x5f) < 'a' (0x61).
    // "a/b" falls between "a" and "aa" because '/' is 0x2f, and é sorts last because its lead byte
    // is 0xc3.
    const Json value = {{"b", 1}, {"a", 2}, {"B", 3}, {"_", 4}, {"aa", 5}, {"\xc3\xa9", 6}, {"1", 7}, {"a/b", 8}};
    EXPECT_EQ(json::compact(value), "{\"1\":7,\"B\":3,\"_\":4,\"a\":2,\"a\\/b\":8,\"aa\":5,\"b\":1,\"\xc3\xa9\":6}");
}

TEST(JsonWriterTest, TextThatIsNotUtf8IsRefused)
{
    // The inputs are a lone 0xff, a truncated two-byte lead, an overlong encoding, an encoded
    // surrogate, a code point above U+10FFFF, and a sequence cut off at the end.
    for (const std::string bad : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok\xe2\x82"}) {
        EXPECT_THROW(json::compact(Json(bad)), std::invalid_argument);
        // Invalid text is refused in keys as well as in values.
        EXPECT_THROW(json::pretty(Json::object({{bad, 1}})), std::invalid_argument);
    }
}

} // namespace
} // namespace tarnwell
