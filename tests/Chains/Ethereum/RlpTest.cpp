/*
 * Checks the RLP encoder and decoder against reference vectors, long-form length prefixes and
 * malformed input. Each vector is encoded and compared as hex, then decoded and compared with its
 * Item, so both directions must agree. The last test expects RlpError for non-canonical, truncated
 * and trailing-byte inputs.
 */
#include "Chains/Ethereum/Rlp.h"

#include "Utils/Hex.h"

#include <gtest/gtest.h>

namespace tarnwell::eth::rlp {
namespace {

// These helpers turn characters into raw bytes and print bytes as hex without a "0x".
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string hex(const Bytes& b) { return Hex::bare(b); }

// The examples of the Ethereum yellow paper's RLP appendix and the wiki's test set.
TEST(RlpTest, EncodesTheReferenceExamples)
{
    const std::string lorem = "Lorem ipsum dolor sit amet, consectetur adipisicing elit";
    struct Case {
        Item item;
        std::string hex;
    };
    const Item empty = Item::list({});
    // A single byte below 0x80 is its own encoding, so 15 is 0f and 127 is 7f, while 128 needs a
    // prefix and becomes 8180. The integer 0 encodes as the empty string 80, unlike the byte 0x00.
    const std::vector<Case> cases{
        {Item::string(text("dog")), "83646f67"},
        {Item::list({Item::string(text("cat")), Item::string(text("dog"))}), "c88363617483646f67"},
        {Item::string({}), "80"},
        {empty, "c0"},
        {Item::integer(0), "80"},
        {Item::string({0x00}), "00"},
        {Item::integer(15), "0f"},
        {Item::integer(127), "7f"},
        {Item::integer(128), "8180"},
        {Item::integer(1024), "820400"},
        {Item::integer(BigUInt(1) << 64), "89010000000000000000"},
        {Item::list({empty, Item::list({empty}), Item::list({empty, Item::list({empty})})}), "c7c0c1c0c3c0c1c0"},
        {Item::string(text(lorem)), "b838" + hex(text(lorem))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(encode(c.item)), c.hex);
        EXPECT_TRUE(decode(*Hex::data(c.hex)) == c.item) << c.hex;
    }
}

TEST(RlpTest, LongListsAndStringsUseLengthOfLength)
{
    const Bytes big(1024, 0xAB);
    const Bytes encoded = encodeString(big);
    // 1024 bytes is more than 55, so the prefix is 0xb7 plus the two bytes of the length, giving
    // b9 then 0400.
    EXPECT_EQ(hex(Bytes(encoded.begin(), encoded.begin() + 3)), "b90400");
    std::vector<Item> items(60, Item::string(text("a")));
    const Bytes list = encode(Item::list(items));
    // Sixty one-byte items make a 60-byte payload (0x3c). That is over 55, so the prefix is f8
    // (0xf7 + 1) followed by 3c, for 62 bytes in all.
    EXPECT_EQ(hex(Bytes(list.begin(), list.begin() + 2)), "f83c");
    EXPECT_EQ(list.size(), 62u);
}

TEST(RlpTest, RejectsNonCanonicalAndTruncatedInput)
{
    // The inputs cover empty input, truncated payloads, a single byte under 0x80 wrapped in a
    // prefix, long forms used for short lengths, a length with a leading zero byte, a list whose
    // length disagrees with its items, and trailing bytes.
    for (const char* bad :
         {"", "81", "8100", "8105", "b80100", "c1", "c2c0", "8300", "83646f6700", "b90001aa", "f80100"}) {
        EXPECT_THROW(decode(*Hex::data(bad)), RlpError) << bad;
    }
}

} // namespace
} // namespace tarnwell::eth::rlp
