/*
 * Checks TON address parsing and formatting against fixture data and against texts that must be
 * refused. Each fixture entry holds one raw form and eight user-friendly forms, one for each mix
 * of alphabet, bounceable flag and test-only flag. The raw form is parsed first and must format to
 * every one of them, and each friendly text must parse back to the same address with its own
 * flags. Further tests cover hex case, workchains 0 and -1, damaged or foreign texts, and random
 * one-character edits.
 */
#include "Chains/TON/Address.h"

#include "Chains/TON/TonOracle.h"

#include <gtest/gtest.h>

#include <random>

using namespace tarnwell;
using tarnwell::testing::ton::loadFixture;

namespace {

// One user-friendly form: its key under "friendly" in the fixture and the three flags that must
// produce that text.
struct FormKey {
    const char* key;
    bool urlSafe;
    bool bounceable;
    bool testOnly;
};

// All eight mixes of the three flags, so each fixture entry is checked in every friendly form.
constexpr FormKey formKeys[] = {
    {"url_b_main", true, true, false},    {"url_b_test", true, true, true},    {"url_nb_main", true, false, false},
    {"url_nb_test", true, false, true},   {"std_b_main", false, true, false},  {"std_b_test", false, true, true},
    {"std_nb_main", false, false, false}, {"std_nb_test", false, false, true},
};

} // namespace

TEST(TonAddress, EveryFormMatchesTheIndependentLibrary)
{
    const auto fixtures = loadFixture("addresses.json");
    // An empty or failed fixture has size 0 and stops here, instead of letting the loop pass while
    // checking nothing.
    ASSERT_GE(fixtures.size(), 6u);
    for (const auto& entry : fixtures) {
        const std::string raw = entry["raw"];
        const auto parsedRaw = ton::parseAddress(raw);
        ASSERT_TRUE(parsedRaw) << raw;
        EXPECT_FALSE(parsedRaw->userFriendly);
        EXPECT_EQ(parsedRaw->address.toRaw(), raw);
        for (const auto& form : formKeys) {
            const std::string text = entry["friendly"][form.key];
            // Formatting starts from the raw address; the arguments go bounceable, testOnly,
            // urlSafe, which is not the field order of FormKey.
            EXPECT_EQ(parsedRaw->address.toUserFriendly(form.bounceable, form.testOnly, form.urlSafe), text)
                << form.key;
            const auto parsed = ton::parseAddress(text);
            ASSERT_TRUE(parsed) << text;
            EXPECT_TRUE(parsed->userFriendly);
            EXPECT_EQ(parsed->bounceable, form.bounceable) << text;
            EXPECT_EQ(parsed->testOnly, form.testOnly) << text;
            // The flags must come back as parsed fields, and the workchain and hash must equal
            // those of the raw form.
            EXPECT_EQ(parsed->address, parsedRaw->address) << text;
        }
    }
}

TEST(TonAddress, RawFormAcceptsEitherCaseAndBothChains)
{
    const std::string hex = "335996ba9cce6625ebfdd7019ced50927c1a08b1846a289a55efc37c01d77df9";
    std::string upper = hex;
    for (auto& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Upper- and lower-case hex must give one address; toRaw on workchain -1 then writes back the
    // lower-case input with its prefix.
    const auto lower = ton::parseAddress("0:" + hex);
    const auto mixed = ton::parseAddress("0:" + upper);
    ASSERT_TRUE(lower && mixed);
    EXPECT_EQ(lower->address, mixed->address);
    const auto master = ton::parseAddress("-1:" + hex);
    ASSERT_TRUE(master);
    EXPECT_EQ(master->address.workchain, -1);
    EXPECT_EQ(master->address.toRaw(), "-1:" + hex);
}

TEST(TonAddress, RefusesDamagedOrForeignTexts)
{
    // A valid friendly form of 48 characters; each case below breaks one rule of it or of the raw
    // form.
    const std::string good = "UQAzWZa6nM5mJev91wGc7VCSfBoIsYRqKJpV78N8Add9-RKY";
    const std::string hex = "335996ba9cce6625ebfdd7019ced50927c1a08b1846a289a55efc37c01d77df9";
    ASSERT_TRUE(ton::isValidAddress(good));
    // A hash that is all ones: 0x11 tag, workchain 1 (not accepted), valid CRC.
    ton::Address other;
    other.hash.fill(0xFF);
    std::string wc1 = other.toUserFriendly(true, false);
    wc1[2] = 'B'; // changes the workchain byte, so the CRC breaks too
    // Among the raw cases: a hash of 63 or 65 hex digits, workchain 1, a two-digit or signed
    // workchain, a 0x prefix in either place, a non-hex digit and a trailing colon.
    const std::string cases[] = {
        "",
        " " + good,
        good + " ",
        good.substr(0, 47),
        good + "A",
        good.substr(0, 47) + "Z",                           // CRC mismatch
        "UQAzWZa6nM5mJev91wGc7VCSfBoIsYRqKJpV78N8Add9+RK_", // mixed alphabets
        "AQAzWZa6nM5mJev91wGc7VCSfBoIsYRqKJpV78N8Add9-RKY", // unknown tag
        wc1,
        "0:" + hex.substr(1),
        "0:" + hex + "0",
        "1:" + hex,
        "00:" + hex,
        "+0:" + hex,
        "0:0x" + hex.substr(2),
        "0:" + hex.substr(0, 63) + "g",
        "0x" + hex,
        "0:" + hex + ":",
    };
    for (const auto& text : cases) {
        // The quotes in the message make leading and trailing spaces visible.
        EXPECT_FALSE(ton::isValidAddress(text)) << '"' << text << '"';
    }
}

TEST(TonAddress, WorkchainOtherThanBaseOrMasterIsRefusedEvenWithAValidChecksum)
{
    // Tag 0x11, workchain 1, zero hash, CRC computed over those bytes.
    ton::Address zero;
    // Both texts come from the library's own formatter, so each checksum is right and only the
    // workchain decides: the default address passes and the same address with workchain 1 is
    // refused.
    std::string text = zero.toUserFriendly(true, false, false);
    ASSERT_TRUE(ton::isValidAddress(text));
    zero.workchain = 1;
    text = zero.toUserFriendly(true, false, false);
    EXPECT_FALSE(ton::isValidAddress(text));
}

TEST(TonAddress, OneChangedCharacterIsCaughtUnlessOnlyTheAlphabetChanged)
{
    // A fixed seed keeps the 5000 edits the same on every run.
    std::mt19937 random(7);
    // Both Base64 alphabets plus the colon, so an edit can swap a character of one alphabet for
    // its twin in the other.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_+/:";
    const std::string good = "UQAzWZa6nM5mJev91wGc7VCSfBoIsYRqKJpV78N8Add9-RKY";
    const auto original = ton::parseAddress(good);
    ASSERT_TRUE(original);
    for (int round = 0; round < 5000; ++round) {
        std::string text = good;
        // The replacement may equal the character already there, which leaves the text unchanged.
        const std::size_t at = random() % text.size();
        text[at] = alphabet[random() % alphabet.size()];
        const auto parsed = ton::parseAddress(text);
        if (!parsed) {
            continue;
        }
        // Only the same bytes in the other Base64 alphabet ("-" for "+") read as an address.
        EXPECT_EQ(parsed->address, original->address) << text;
        EXPECT_EQ(parsed->bounceable, original->bounceable) << text;
        // The sample's only URL-only character is "-", so "+" in its place gives a text wholly in
        // the standard alphabet with the same bytes; any other accepted edit would mean the
        // checksum let a change through.
        EXPECT_TRUE(text == good || (good[at] == '-' && text[at] == '+')) << text;
    }
}
