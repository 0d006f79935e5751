/*
 * Runs fixed test strings through the bech32 codec. Valid strings must decode with the right
 * checksum variant and re-encode to their lower-case form, and invalid ones must be refused.
 * Segwit addresses must decode under their prefix to a witness version and program that rebuild
 * the expected output script. Invalid segwit addresses must fail under both the "bc" and the "tb"
 * prefix.
 */
#include "Chains/Bitcoin/Bech32.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::btc;

namespace {

// Builds a string whose first byte is c, for cases that lead with a control or non-ASCII byte that
// a literal would not show plainly.
std::string withByte(char c, const char* rest) { return std::string(1, c) + rest; }

// A string that must decode, with the checksum variant it must be recognised as.
struct ValidString {
    const char* text;
    bech32::Encoding encoding;
};

} // namespace

TEST(Bech32, PublishedValidStringsDecode)
{
    // The first seven decode as bech32 and the last seven as bech32m. Upper-case and lower-case
    // forms of one string both decode.
    const ValidString cases[] = {
        {"A12UEL5L", bech32::Encoding::bech32},
        {"a12uel5l", bech32::Encoding::bech32},
        {"an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5tgs",
         bech32::Encoding::bech32},
        {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", bech32::Encoding::bech32},
        {"11qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqc8247j",
         bech32::Encoding::bech32},
        {"split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w", bech32::Encoding::bech32},
        {"?1ezyfcl", bech32::Encoding::bech32},
        {"A1LQFN3A", bech32::Encoding::bech32m},
        {"a1lqfn3a", bech32::Encoding::bech32m},
        {"an83characterlonghumanreadablepartthatcontainsthetheexcludedcharactersbioandnumber11sg7hg6",
         bech32::Encoding::bech32m},
        {"abcdef1l7aum6echk45nj3s0wdvt2fg8x9yrzpqzd3ryx", bech32::Encoding::bech32m},
        {"11llllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllludsr8",
         bech32::Encoding::bech32m},
        {"split1checkupstagehandshakeupstreamerranterredcaperredlc445v", bech32::Encoding::bech32m},
        {"?1v759aa", bech32::Encoding::bech32m},
    };
    for (const auto& c : cases) {
        auto decoded = bech32::decode(c.text);
        ASSERT_TRUE(decoded.has_value()) << c.text;
        // The variant is checked and not just success, so a string read under the wrong checksum
        // variant fails here.
        EXPECT_EQ(decoded->encoding, c.encoding) << c.text;
        // Re-encoding gives the lower-case form back.
        std::string lower(c.text);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Re-encoding from the decoded prefix and values must give the input lower-cased, e.g.
        // "A12UEL5L" gives "a12uel5l".
        EXPECT_EQ(bech32::encode(decoded->hrp, decoded->values, decoded->encoding), lower);
    }
}

TEST(Bech32, PublishedInvalidStringsAreRefused)
{
    // Among the strings decode must refuse are: a leading 0x20, 0x7f or 0x80 byte (built with
    // withByte), an 84-character prefix, a trailing 0xff byte, text with no '1' separator, and
    // text starting with '1' so that the prefix is empty.
    const std::string cases[] = {
        withByte(0x20, "1nwldj5"),
        withByte(0x7f, "1axkwrx"),
        withByte(static_cast<char>(0x80), "1eym55h"),
        "an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1569pvx",
        "pzry9x0s0muk",
        "1pzry9x0s0muk",
        "x1b4n0q5v",
        "li1dgmt3",
        std::string("de1lg7wt") + static_cast<char>(0xff),
        "A1G7SGD8",
        "10a06t8",
        "1qzzfhee",
        withByte(0x20, "1xj0phk"),
        withByte(0x7f, "1g6xzxy"),
        withByte(static_cast<char>(0x80), "1vctc34"),
        "an84characterslonghumanreadablepartthatcontainsthetheexcludedcharactersbioandnumber11d6pts4",
        "qyrz8wqd2c9m",
        "1qyrz8wqd2c9m",
        "y1b0jsk6g",
        "lt1igcx5c0",
        "in1muywd",
        "mm1crxm3i",
        "au1s5cgom",
        "M1VUXWEZ",
        "16plkw9",
        "1p2gdwpf",
    };
    for (const auto& c : cases) EXPECT_FALSE(bech32::decode(c).has_value()) << c;
}

TEST(Bech32, PublishedSegwitAddresses)
{
    struct Case {
        const char* hrp;
        const char* address;
        const char* script;
    };
    // Upper-case addresses are among these, and the expected scripts cover several witness
    // versions and program lengths.
    const Case cases[] = {
        {"bc", "BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", "0014751e76e8199196d454941c45d1b3a323f1433bd6"},
        {"tb", "tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7",
         "00201863143c14c5166804bd19203356da136c985678cd4d27a1b8c6329604903262"},
        {"bc", "bc1pw508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7kt5nd6y",
         "5128751e76e8199196d454941c45d1b3a323f1433bd6751e76e8199196d454941c45d1b3a323f1433bd6"},
        {"bc", "BC1SW50QGDZ25J", "6002751e"},
        {"bc", "bc1zw508d6qejxtdg4y5r3zarvaryvaxxpcs", "5210751e76e8199196d454941c45d1b3a323"},
        {"tb", "tb1qqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesrxh6hy",
         "0020000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
        {"tb", "tb1pqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesf3hn0c",
         "5120000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
        {"bc", "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0",
         "512079be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
    };
    for (const auto& c : cases) {
        // The expected prefix is passed separately, so the address is checked against it and not
        // against whatever prefix it carries.
        auto wp = bech32::decodeSegwit(c.hrp, c.address);
        ASSERT_TRUE(wp.has_value()) << c.address;
        // The output script is rebuilt as a version byte and a length byte, followed by the
        // program. Version 0 writes 0, and a version v from 1 upward writes 0x50 + v. For example,
        // version 1 with a 32-byte program starts with 0x51 0x20.
        Bytes script{static_cast<std::uint8_t>(wp->version ? 0x50 + wp->version : 0),
                     static_cast<std::uint8_t>(wp->program.size())};
        script.insert(script.end(), wp->program.begin(), wp->program.end());
        EXPECT_EQ(Hex::bare(script), c.script) << c.address;
        std::string lower(c.address);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // encodeSegwit, given the decoded version and program, must give the address back
        // lower-cased.
        EXPECT_EQ(bech32::encodeSegwit(c.hrp, wp->version, wp->program), lower);
    }
}

TEST(Bech32, PublishedInvalidSegwitAddresses)
{
    const char* cases[] = {
        "tc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq5zuyut",
        "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqh2y7hd",
        "tb1z0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqglt7rf",
        "BC1S0XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQ54WELL",
        "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kemeawh",
        "tb1q0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq24jc47",
        "bc1p38j9r5y49hruaue7wxjce0updqjuyyx0kh56v8s25huc6995vvpql3jow4",
        "BC130XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQ7ZWS8R",
        "bc1pw5dgrnzv",
        "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7v8n0nx0muaewav253zgeav",
        "BC1QR508D6QEJXTDG4Y5R3ZARVARYV98GJ9P",
        "tb1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq47Zagq",
        "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7v07qwwzcrf",
        "tb1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vpggkg4j",
        "bc1gmk9yu",
    };
    for (const char* c : cases) {
        // Each address must fail under both prefixes, so no case passes merely because its prefix
        // differs from the one tried.
        EXPECT_FALSE(bech32::decodeSegwit("bc", c).has_value()) << c;
        EXPECT_FALSE(bech32::decodeSegwit("tb", c).has_value()) << c;
    }
}
