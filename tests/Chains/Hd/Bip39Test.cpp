/*
 * Checks BIP-39 mnemonics against the English word list, JSON vectors read from the test
 * directory, and hand-built cases. It covers entropy to phrase and back, phrase validation, seed
 * derivation, and NFKD normalisation of phrase and passphrase. Seeds are also fed to
 * bip32::masterKey, so the vectors tie mnemonic output to extended-key text. Bad phrases come back
 * as false or empty results, while bad entropy lengths throw HdError.
 */
#include "Chains/Hd/Bip39.h"
#include "Chains/Hd/Bip32.h"
#include "Chains/Hd/HdError.h"
#include "Platform/Crypto.h"
#include "Utils/Hex.h"
#include "support/TestPhrase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

using namespace tarnwell;
using namespace tarnwell::hd;
using tarnwell::testing::testPhrase;

namespace {

std::string hex(ByteView b) { return Hex::bare(b); }
Bytes unhex(std::string_view s) { return *Hex::data(s); }

// Opens the vectors file under TARNWELL_TEST_DIR and throws if it cannot be opened, so the test
// fails instead of silently running with no vectors. Each entry is an array of entropy hex,
// phrase, seed hex and xprv text.
nlohmann::json publishedVectors()
{
    std::ifstream in(std::string(TARNWELL_TEST_DIR) + "/Chains/Hd/bip39-vectors.json");
    if (!in) throw std::runtime_error("bip39-vectors.json missing");
    return nlohmann::json::parse(in);
}

} // namespace

TEST(Bip39, WordListMatchesPublishedFile)
{
    // english.txt is the words, each followed by a line feed.
    std::string file;
    // Rebuilding the file byte for byte from the list lets a single SHA-256 catch any changed,
    // missing or reordered word.
    for (const auto word : bip39::englishWords()) {
        file.append(word);
        file.push_back('\n');
    }
    EXPECT_EQ(hex(crypto::sha256(asBytes(file))), "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
    const auto& words = bip39::englishWords();
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end())); // lookup relies on it
    // Lookup is exact and case sensitive: the first word is 0, the last of 2048 is 2047, and empty
    // or capitalised input gives no index.
    EXPECT_EQ(bip39::wordIndex("abandon"), 0u);
    EXPECT_EQ(bip39::wordIndex("zoo"), 2047u);
    EXPECT_EQ(bip39::wordIndex("wrong"), 2037u);
    EXPECT_FALSE(bip39::wordIndex("zzz"));
    EXPECT_FALSE(bip39::wordIndex(""));
    EXPECT_FALSE(bip39::wordIndex("Abandon"));
}

TEST(Bip39, PublishedVectorsWithPassphraseTrezor)
{
    const auto vectors = publishedVectors();
    // The file must hold exactly 24 entries. Eight must have 16-byte entropy and eight 32-byte
    // entropy, as counted below.
    ASSERT_EQ(vectors.size(), 24u);
    int twelve = 0, twentyFour = 0;
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        const auto& v = vectors[i];
        const Bytes entropy = unhex(v[0].get<std::string>());
        const std::string phrase = v[1];
        SCOPED_TRACE("vector " + std::to_string(i));

        EXPECT_TRUE(bip39::mnemonicFromEntropy(entropy).view() == phrase);
        const auto back = bip39::entropyFromMnemonic(phrase);
        ASSERT_TRUE(back);
        // Compares contents with std::equal, which also requires both lengths to match.
        EXPECT_TRUE(std::equal(back->begin(), back->end(), entropy.begin(), entropy.end()));
        EXPECT_TRUE(bip39::isValid(phrase));

        // Every vector uses the same fixed passphrase, "TREZOR".
        const SecureBytes seed = bip39::seed(phrase, "TREZOR");
        EXPECT_TRUE(hex(seed) == v[2].get<std::string>());
        EXPECT_TRUE(bip32::serialize(bip32::masterKey(seed)).view() == v[3].get<std::string>());

        // Each comparison adds 1 when true and 0 otherwise.
        twelve += entropy.size() == 16;
        twentyFour += entropy.size() == 32;
    }
    EXPECT_EQ(twelve, 8);
    EXPECT_EQ(twentyFour, 8);
}

TEST(Bip39, EmptyPassphraseSeed)
{
    // Calling seed without a passphrase argument uses the empty passphrase.
    const SecureBytes seed = bip39::seed(testPhrase);
    EXPECT_TRUE(hex(seed)
                == "5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc19a5ac40b389cd370d086206dec8aa6c43d"
                   "aea6690f20ad3d8d48b2d2ce9e38e4");
}

TEST(Bip39, RefusesBadPhrases)
{
    const std::string valid = testPhrase;
    ASSERT_TRUE(bip39::isValid(valid));
    // Beyond checksum failures and unknown words, the list includes capitalisation, a double
    // space, leading or trailing space, a tab and wrong word counts, all of which must be
    // rejected.
    const std::vector<std::string> bad = {
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon", // checksum
        "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo",                                                 // checksum
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abuot",   // unknown
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon About",
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon  about",
        " " + valid,
        valid + " ",
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", // 11 words
        valid + " abandon",                                                                      // 13 words
        "abandon\tabandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
        "",
    };
    for (const auto& phrase : bad) {
        SCOPED_TRACE(phrase);
        EXPECT_FALSE(bip39::isValid(phrase));
        EXPECT_FALSE(bip39::entropyFromMnemonic(phrase));
    }
    // 27 words: beyond the standard lengths even with a matching checksum pattern.
    std::string longPhrase;
    // 26 copies of "abandon " followed by "about" give 27 words.
    for (int i = 0; i < 26; ++i) longPhrase += "abandon ";
    longPhrase += "about";
    EXPECT_FALSE(bip39::isValid(longPhrase));
}

TEST(Bip39, RefusesBadEntropyLengths)
{
    // 0, 12, 15, 17 and 36 bytes throw. 20 bytes, inside the standard 16 to 32 byte range in steps
    // of 4, is accepted.
    for (std::size_t n : {0u, 12u, 15u, 17u, 36u}) EXPECT_THROW(bip39::mnemonicFromEntropy(Bytes(n, 1)), HdError) << n;
    EXPECT_NO_THROW(bip39::mnemonicFromEntropy(Bytes(20, 1)));
}

TEST(Bip39, SeedNormalisesPassphraseToNfkd)
{
    const std::string phrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";
    const SecureBytes composed = bip39::seed(phrase, "caf\xC3\xA9");    // U+00E9
    const SecureBytes decomposed = bip39::seed(phrase, "cafe\xCC\x81"); // e + U+0301
    const SecureBytes ligature = bip39::seed(phrase, "\xEF\xAC\x81");   // U+FB01 "fi"
    // The composed and decomposed spellings give the same seed only if the passphrase is
    // normalised before hashing; the ligature must likewise reduce to plain "fi".
    EXPECT_TRUE(composed == decomposed);
    EXPECT_FALSE(composed == bip39::seed(phrase, "cafe"));
    EXPECT_TRUE(ligature == bip39::seed(phrase, "fi"));
    // The same check against an independent PBKDF2 over the decomposed bytes.
    const auto expected = crypto::pbkdf2HmacSha512(asBytes(phrase), asBytes("mnemoniccafe\xCC\x81"), 2048, 64);
    EXPECT_TRUE(composed == expected);
}

// The first Japanese vector (bip32JP): NFKD matters for both the words (voiced kana, the
// ideographic space between them) and the passphrase (a squared "metre" sign).
TEST(Bip39, JapaneseVectorExercisesNfkd)
{
    std::string phrase;
    // Eleven repetitions, each ending with the separator, followed by a final word with none make
    // a twelve-word phrase.
    for (int i = 0; i < 11; ++i)
        phrase += "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x93\xE3\x81\x8F\xE3\x81\x97\xE3\x82\x93\xE3\x80\x80";
    phrase += "\xE3\x81\x82\xE3\x81\x8A\xE3\x81\x9E\xE3\x82\x89"; // あおぞら
    const std::string passphrase =
        "\xE3\x8D\x8D\xE3\x82\xAC\xE3\x83\x90\xE3\x83\xB4\xE3\x82\xA1\xE3\x81\xB1\xE3\x81\xB0"
        "\xE3\x81\x90\xE3\x82\x9E\xE3\x81\xA1\xE3\x81\xA2\xE5\x8D\x81\xE4\xBA\xBA\xE5\x8D\x81"
        "\xE8\x89\xB2";
    const SecureBytes seed = bip39::seed(phrase, passphrase);
    EXPECT_TRUE(hex(seed)
                == "a262d6fb6122ecf45be09c50492b31f92e9beb7d9a845987a02cefda57a15f9c467a17872029a9e92299b5cb"
                   "df306e3a0ee620245cbd508959b6cb7ca637bd55");
    EXPECT_TRUE(
        bip32::serialize(bip32::masterKey(seed)).view()
        == "xprv9s21ZrQH143K258jAiWPAM6JYT9hLA91MV3AZUKfxmLZJCjCHeSjBvMbDy8C1mJ2FL5ytExyS97FAe6pQ6SD5Jt9SwHaLorA8i5Eojokfo1");
}
