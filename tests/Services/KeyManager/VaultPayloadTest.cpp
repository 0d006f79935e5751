/*
 * Tests how VaultPayload turns its mnemonic and derivation path into JSON text and back. encode
 * must produce one exact compact form. decode reads any valid JSON object that holds both fields
 * as strings and refuses everything else, including malformed escapes, bad bytes and deep nesting.
 */
#include "Services/VaultPayload.h"

#include <gtest/gtest.h>

using namespace tarnwell;

TEST(VaultPayload, EncodesCompactWithEscapedSlashes)
{
    const VaultPayload payload{SecureString("abandon about"), SecureString("m/44'/60'/0'/0/0")};
    // Keys come out sorted, derivationPath first, with no spaces and every '/' escaped.
    EXPECT_TRUE(payload.encode().view()
                == "{\"derivationPath\":\"m\\/44'\\/60'\\/0'\\/0\\/0\",\"mnemonic\":\"abandon about\"}");
    const VaultPayload odd{SecureString("a\"b\\c\n\x01/"), SecureString("")};
    EXPECT_TRUE(odd.encode().view() == "{\"derivationPath\":\"\",\"mnemonic\":\"a\\\"b\\\\c\\n\\u0001\\/\"}");
}

TEST(VaultPayload, RoundTrip)
{
    const VaultPayload payload{SecureString("caf\xC3\xA9 \"quoted\" \\ / \t"), SecureString("m/0")};
    const auto back = VaultPayload::decode(payload.encode().view());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->mnemonic == payload.mnemonic);
    EXPECT_TRUE(back->derivationPath == payload.derivationPath);
}

TEST(VaultPayload, ReadsAnyOrderLayoutAndEscapes)
{
    struct Case {
        std::string json, mnemonic, path;
    };
    const std::vector<Case> cases = {
        {R"({"mnemonic":"abandon about","derivationPath":"m/44'/60'/0'/0/0"})", "abandon about", "m/44'/60'/0'/0/0"},
        {" {\n  \"derivationPath\" : \"m\\/1\",\r\n\t\"mnemonic\" : \"x\"\n} ", "x", "m/1"},
        {R"({"mnemonic":"\u0061b\u00E9\ud83d\ude00","derivationPath":""})", "ab\xC3\xA9\xF0\x9F\x98\x80", ""},
        {R"({"mnemonic":"\"\\\/\b\f\n\r\t","derivationPath":"p"})", "\"\\/\b\f\n\r\t", "p"},
        {R"({"extra":{"a":[1,2.5e-3,-0,true,false,null,"s"]},"mnemonic":"m","derivationPath":"p","n":-12})", "m", "p"},
        {R"({"mnemonic":"first","derivationPath":"p","mnemonic":"last"})", "last", "p"},
        {"{\"mnemonic\":\"\xEF\xBF\xBD\xF4\x8F\xBF\xBF\",\"derivationPath\":\"p\"}", "\xEF\xBF\xBD\xF4\x8F\xBF\xBF",
         "p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto payload = VaultPayload::decode(c.json);
        ASSERT_TRUE(payload);
        EXPECT_TRUE(payload->mnemonic.view() == c.mnemonic);
        EXPECT_TRUE(payload->derivationPath.view() == c.path);
    }
}

TEST(VaultPayload, RefusesAnythingElse)
{
    // Refused: missing or non-string fields, trailing text or commas, unquoted or single-quoted
    // keys, bad escapes or lone surrogates, numbers JSON forbids, a raw tab inside a string, and
    // the raw byte sequences at the end.
    for (const char* json : {
             "",
             "{}",
             "[]",
             "null",
             R"({"mnemonic":"m"})",
             R"({"derivationPath":"p"})",
             R"({"mnemonic":5,"derivationPath":"p"})",
             R"({"mnemonic":null,"derivationPath":"p"})",
             R"({"mnemonic":"m","derivationPath":["p"]})",
             R"({"mnemonic":"m","derivationPath":"p"} x)",
             R"({"mnemonic":"m","derivationPath":"p",})",
             R"({"mnemonic":"m" "derivationPath":"p"})",
             R"({mnemonic:"m","derivationPath":"p"})",
             R"({'mnemonic':'m','derivationPath':'p'})",
             R"({"mnemonic":"m","derivationPath":"p")",
             R"({"mnemonic":"m,"derivationPath":"p"})",
             R"({"mnemonic":"\x","derivationPath":"p"})",
             R"({"mnemonic":"\u12","derivationPath":"p"})",
             R"({"mnemonic":"\ud83d","derivationPath":"p"})",
             R"({"mnemonic":"\ude00","derivationPath":"p"})",
             R"({"mnemonic":"m","derivationPath":"p","n":01})",
             R"({"mnemonic":"m","derivationPath":"p","n":1.})",
             R"({"mnemonic":"m","derivationPath":"p","n":tru})",
             "{\"mnemonic\":\"tab\there\",\"derivationPath\":\"p\"}",
             "{\"mnemonic\":\"\xC3\",\"derivationPath\":\"p\"}",
             "{\"mnemonic\":\"\xED\xA0\x80\",\"derivationPath\":\"p\"}",
             "{\"mnemonic\":\"\xC0\xAF\",\"derivationPath\":\"p\"}",
             "{\"mnemonic\":\"\xF4\x90\x80\x80\",\"derivationPath\":\"p\"}",
             "{\"mnemonic\":\"\xE0\x80\xAF\",\"derivationPath\":\"p\"}",
         })
        EXPECT_FALSE(VaultPayload::decode(json)) << json;
    // Wraps an otherwise valid payload around one object level plus 100 array levels. decode
    // refuses it, so its depth limit is at most 101 levels.
    std::string deep = R"({"x":)";
    for (int i = 0; i < 100; ++i) deep += "[";
    for (int i = 0; i < 100; ++i) deep += "]";
    deep += R"(,"mnemonic":"m","derivationPath":"p"})";
    EXPECT_FALSE(VaultPayload::decode(deep)); // nesting is bounded
}
