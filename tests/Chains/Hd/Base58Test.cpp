/*
 * Checks base58 encoding and its checksummed form against fixed vectors. It covers plain
 * encode/decode round trips, rejection of characters outside the alphabet, and checksum failures
 * on altered or short text. It also checks that leading zero bytes survive as the alphabet's first
 * character, and that the same rules hold under rippleAlphabet. encodeCheck and decodeCheck add
 * and strip the checksum, and their Secret variants must give the same text.
 */
#include "Chains/Hd/Base58.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::hd;

namespace {
// unhex dereferences Hex::data's result without a check, so every literal passed to it must be
// valid hex.
std::string hex(ByteView b) { return Hex::bare(b); }
Bytes unhex(std::string_view s) { return *Hex::data(s); }
} // namespace

TEST(Base58, PublishedVectors)
{
    // Each pair is hex input and expected text, and each is checked in both directions. The last
    // pair shows that each leading zero byte becomes one '1': "00000001" has three zero bytes,
    // giving "111", and its value 1 gives "2".
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"61", "2g"},
        {"626262", "a3gV"},
        {"636363", "aPEr"},
        {"73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2"},
        {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
        {"516b6fcd0f", "ABnLTmg"},
        {"bf4f89001e670274dd", "3SEo3LWLoPntC"},
        {"572e4794", "3EFU7m"},
        {"ecac89cad93923c02321", "EJDM8drfXA6uyA"},
        {"10c8511e", "Rt5zm"},
        {"00000000000000000000", "1111111111"},
        {"00000001", "1112"},
    };
    for (const auto& [data, text] : vectors) {
        EXPECT_EQ(base58::encode(unhex(data)), text);
        const auto back = base58::decode(text);
        // ASSERT ends the test if decoding fails, so the dereference on the next line never sees
        // an empty result.
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(hex(*back), data);
    }
}

TEST(Base58, RefusesCharactersOutsideTheAlphabet)
{
    // Besides the four look-alike characters, a '+', a space anywhere including at either end, and
    // a two-byte UTF-8 sequence must all fail. Decoding does not skip whitespace or non-ASCII
    // bytes.
    for (const char* text : {"0", "O", "I", "l", "2g+", "2g ", " 2g", "\xC3\xA9"})
        EXPECT_FALSE(base58::decode(text)) << text;
}

TEST(Base58, CheckVectorAndBadChecksum)
{
    const std::string address = "16UwLL9Risc3QfPqBUvKofHmBQ7wMtjvM";
    const Bytes payload = unhex("00010966776006953d5567439e5e39f86a0d273bee");
    EXPECT_EQ(base58::encodeCheck(payload), address);
    const auto back = base58::decodeCheck(address);
    ASSERT_TRUE(back);
    EXPECT_EQ(hex(*back), hex(payload));
    EXPECT_TRUE(base58::encodeCheckSecret(payload).view() == address);
    ASSERT_TRUE(base58::decodeCheckSecret(address));

    std::string altered = address;
    // Swapping only the last character for another alphabet character keeps the text decodable, so
    // the refusal must come from the checksum.
    altered.back() = altered.back() == 'M' ? 'N' : 'M';
    EXPECT_FALSE(base58::decodeCheck(altered));
    EXPECT_FALSE(base58::decodeCheckSecret(altered));
    EXPECT_FALSE(base58::decodeCheck("1111")); // four zero bytes: checksum of nothing is not zero
    EXPECT_FALSE(base58::decodeCheck("2g"));   // shorter than a checksum
    EXPECT_FALSE(base58::decodeCheck(""));
}

TEST(Base58, LeadingZerosSurviveCheck)
{
    const Bytes payload = unhex("000000ff");
    const std::string text = base58::encodeCheck(payload);
    EXPECT_EQ(text.substr(0, 3), "111");
    EXPECT_EQ(hex(*base58::decodeCheck(text)), "000000ff");
}

TEST(Base58, RippleAlphabet)
{
    // The XRP Ledger's genesis account: type byte 0 and its 20-byte account ID.
    const Bytes payload = unhex("00b5f762798a53d543a014caf8b297cff8f2f937e8");
    EXPECT_EQ(base58::encodeCheck(payload, base58::rippleAlphabet), "rHb9CJAWyB4rj91VRWn96DkukG4bwdtyTh");
    const auto back = base58::decodeCheck("rHb9CJAWyB4rj91VRWn96DkukG4bwdtyTh", base58::rippleAlphabet);
    ASSERT_TRUE(back);
    EXPECT_EQ(hex(*back), hex(payload));
    // Leading zero bytes are the alphabet's first character, "r".
    EXPECT_EQ(base58::encode(unhex("0000"), base58::rippleAlphabet), "rr");
    // Round trips for empty input, embedded zero bytes and a longer value under the other
    // alphabet.
    for (const Bytes& data : {unhex(""), unhex("00ff00"), unhex("0123456789abcdef0123456789abcdef")}) {
        const auto text = base58::encode(data, base58::rippleAlphabet);
        EXPECT_EQ(hex(*base58::decode(text, base58::rippleAlphabet)), hex(data));
    }
    // A Bitcoin-alphabet text does not check out under the other alphabet.
    EXPECT_FALSE(base58::decodeCheck("16UwLL9Risc3QfPqBUvKofHmBQ7wMtjvM", base58::rippleAlphabet));
}
