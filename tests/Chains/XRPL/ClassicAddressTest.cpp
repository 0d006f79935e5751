/*
 * Checks the encoding, decoding and validity check of classic addresses, and the derivation of an
 * account ID from a public key. Fixed strings pin the two smallest account IDs. The other cases
 * are compared with runOracle. Requests go out as one JSON array of objects with an "op" field,
 * and answers are read back by index, so the i-th answer must belong to the i-th request.
 */
#include "Chains/XRPL/ClassicAddress.h"
#include "Chains/XRPL/XRPLError.h"
#include "Utils/Hex.h"
#include "interop/xrpl/XrplOracle.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::xrpl;
using tarnwell::testing::xrpl::runOracle;

TEST(XrplClassicAddress, WellKnownAccounts)
{
    AccountID zero{};
    EXPECT_EQ(encodeClassicAddress(zero), "rrrrrrrrrrrrrrrrrrrrrhoLvTp");
    // "one" differs from "zero" only in its last byte, yet its text is one character shorter: 26
    // characters against 27.
    AccountID one{};
    one[19] = 1;
    EXPECT_EQ(encodeClassicAddress(one), "rrrrrrrrrrrrrrrrrrrrBZbvji");
    // Decoding both strings back checks the round trip in the other direction.
    EXPECT_EQ(decodeClassicAddress("rrrrrrrrrrrrrrrrrrrrBZbvji"), one);
    EXPECT_EQ(decodeClassicAddress("rrrrrrrrrrrrrrrrrrrrrhoLvTp"), zero);
}

TEST(XrplClassicAddress, FromPublicKeyMatchesRippleKeypairs)
{
    // Compressed keys of 1G, 2G, 3G and the test phrase's account key.
    const std::vector<std::string> keys = {
        "0279BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798",
        "02C6047F9441ED7D6D3045406E95C07CD85C778E4B8CEF3CA7ABAC09B95C709EE5",
        "02F9308A019258C31049344F85F89D5229B531C845836F99B08601F113BCE036F9",
        "031D68BC1A142E6766B2BDFB006CCFE135EF2E0E2E94ABB5CF5C9AB6104776FBAE",
    };
    // All keys go out in a single runOracle call, and answers[i] is matched to keys[i] below.
    nlohmann::json requests = nlohmann::json::array();
    for (const auto& k : keys) requests.push_back({{"op", "deriveAddress"}, {"publicKey", k}});
    const auto answers = runOracle(requests);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Hex::data yields an optional that is dereferenced, so each key string must be valid hex.
        const std::string ours = encodeClassicAddress(accountIdFromPublicKey(*Hex::data(keys[i])));
        EXPECT_EQ(ours, answers[i]["address"].get<std::string>()) << keys[i];
        EXPECT_TRUE(isValidClassicAddress(ours));
    }
    // The keys above are 33 bytes (66 hex characters). A 32-byte input is refused with XRPLError
    // rather than given an account.
    EXPECT_THROW(accountIdFromPublicKey(Bytes(32, 2)), XRPLError);
}

// Our verdict on each text against xrpl's classic-address check.
TEST(XrplClassicAddress, CheckAgreesWithXrpl)
{
    // Blanks at either end, a newline, upper case, other address kinds and an extra leading zero
    // are all judged the same way by both sides.
    const std::vector<std::string> texts = {
        "rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v3",
        "rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v4",  // checksum broken
        "rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v3 ", // trailing blank: not trimmed
        " rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v3",
        "rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v3\n",
        "rMxCKbEDwqr76QuheSUMdEGf4B9xJ8m5De",
        "rQhWct2fv4Vc4KRjRgMrxa8xPN9Zx9iLKV",
        "rrrrrrrrrrrrrrrrrrrrrhoLvTp",
        "rrrrrrrrrrrrrrrrrrrrBZbvji",
        "",
        "r",
        "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2",              // a Bitcoin address
        "X7AcgcsBL6XDcUb289X4mJ8djcdyKaB5hJDWMArnXr61cqZ", // an X-address
        "rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v0",              // 0 is not in the alphabet
        "RHSMGQEKVNJMPGWS8XUBOTBIAABWXZN5V3",
        "rrrrrrrrrrrrrrrrrrrrrrhoLvTp",  // an extra leading zero byte
        "snoPBrXtMeMyMHUVTgbuqAfg1SUTb", // a family seed, not an account
    };
    nlohmann::json requests = nlohmann::json::array();
    for (const auto& t : texts) requests.push_back({{"op", "isValidAddress"}, {"address", t}});
    const auto answers = runOracle(requests);
    // Only agreement is checked here, so a text both sides judge the same wrong way would still
    // pass.
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(isValidClassicAddress(texts[i]), answers[i]["valid"].get<bool>()) << "[" << texts[i] << "]";
    // Pinning the first three verdicts catches the case where both sides agree but are wrong.
    EXPECT_TRUE(isValidClassicAddress(texts[0]));
    EXPECT_FALSE(isValidClassicAddress(texts[1]));
    EXPECT_FALSE(isValidClassicAddress(texts[2]));
}
