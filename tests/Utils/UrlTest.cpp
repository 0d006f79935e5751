/*
 * Checks url::fits against each URL part, url::percentEncode, and url::scheme on good and bad
 * URLs. Also checks text::decimalUInt64's strict reading of unsigned 64-bit decimals.
 */
#include "Utils/Url.h"

#include "Utils/Text.h"

#include <gtest/gtest.h>

using namespace tarnwell;

TEST(Url, WhatFitsInEachPart)
{
    using url::Part;
    struct Case {
        std::string_view text;
        bool identifier, path, fragment;
    };
    // Each part accepts more than the one before. Identifier takes letters, digits and -_.~, path
    // adds : + / =, and fragment adds ? and complete percent escapes. A cut-off escape, #, space,
    // brackets or non-ASCII bytes fit no part.
    for (const Case& c : {
             Case{"", true, true, true},
             Case{"5VERv8NMvzbJMEkV8xnrLkEaWRtSz-_.~", true, true, true},
             Case{"0:83dfd552e63729b472fcbcc8c45ebcc6691702558b68ec7527e1ba403a0f31a8", false, true, true},
             Case{"te6+/=", false, true, true},
             Case{"a?b", false, false, true},
             Case{"a%2Fb", false, false, true},
             Case{"a%2", false, false, false},
             Case{"a#b", false, false, false},
             Case{"a b", false, false, false},
             Case{"[::1]", false, false, false},
             Case{"\xC3\xA9", false, false, false},
         }) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(url::fits(c.text, Part::identifier), c.identifier);
        EXPECT_EQ(url::fits(c.text, Part::path), c.path);
        EXPECT_EQ(url::fits(c.text, Part::fragment), c.fragment);
    }
}

TEST(Url, PercentEncodingAndScheme)
{
    // Unreserved characters such as ~ stay. Every other byte, 0xFF included, becomes % and two
    // uppercase hex digits.
    EXPECT_EQ(url::percentEncode("EQ+a/b=c d~\xFF"), "EQ%2Ba%2Fb%3Dc%20d~%FF");
    EXPECT_EQ(url::scheme("https://rpc.example/v1?key=a%20b"), "https");
    EXPECT_EQ(url::scheme("wss+x.1://h"), "wss+x.1");
    // A scheme must begin with a letter, and a space or quote anywhere in the URL refuses the
    // whole text.
    for (std::string_view bad : {"", "no-scheme", ":x", "1http://h", "https://h/a b", "https://h/\"x\""})
        EXPECT_FALSE(url::scheme(bad)) << bad;
}

TEST(Text, DecimalUInt64)
{
    EXPECT_EQ(text::decimalUInt64("0"), 0u);
    // One leading plus is allowed. UINT64_MAX is accepted and one more is refused, as are a sign
    // of minus, spaces, fractions and hex.
    EXPECT_EQ(text::decimalUInt64("+42"), 42u);
    EXPECT_EQ(text::decimalUInt64("18446744073709551615"), UINT64_MAX);
    for (std::string_view bad : {"", "+", "-1", "18446744073709551616", "1.0", " 1", "0x10", "++1"})
        EXPECT_FALSE(text::decimalUInt64(bad)) << bad;
}
