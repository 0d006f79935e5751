/*
 * Signs Payment and TrustSet transactions with the test-phrase key. Each signed blob goes to
 * judgeSignedBlob, and its decoded fields, signature validity, signer, blob and hash are compared
 * with xrpl's. The file also checks sha512Half, the signing prefix, and that out-of-range amounts
 * are refused when the transaction is built, before any signing.
 */
#include "Chains/XRPL/Signer.h"
#include "Chains/Hd/Secp256k1.h"
#include "Chains/XRPL/Transaction.h"
#include "Chains/XRPL/XRPLError.h"
#include "Utils/Hex.h"
#include "XrplTestSupport.h"
#include "interop/xrpl/XrplOracle.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::xrpl;
using nlohmann::json;
using tarnwell::testing::xrpl::judgeSignedBlob;
using tarnwell::testing::xrpl::withoutSignature;

namespace {
// This currency code is 40 hex characters, which is 20 bytes.
constexpr const char* rlusdHex = "524C555344000000000000000000000000000000";
constexpr const char* issuer = "rQhWct2fv4Vc4KRjRgMrxa8xPN9Zx9iLKV";
constexpr const char* destination = "rMxCKbEDwqr76QuheSUMdEGf4B9xJ8m5De";

// Dereferences the result, so the fixture's mnemonic must be valid.
KeyPair testKey()
{
    return *keyPairFromMnemonic(tarnwell::testing::xrpl::testPhraseAccount()["mnemonic"].get<std::string>());
}

IssuedAmount rlusd(const char* value)
{
    // Each parse is dereferenced, so the value, currency and issuer given here must all parse.
    return IssuedAmount{*parseIssuedValue(value).value, *currencyFromCode(rlusdHex), *decodeClassicAddress(issuer)};
}
} // namespace

TEST(XrplSigner, Sha512HalfAndPrefixes)
{
    // These 64 hex characters are the first half of the standard SHA-512 digest of "abc".
    EXPECT_EQ(Hex::bare(sha512Half(asBytes("abc"))),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a");
    StObject empty;
    // With no fields, the signing data is only its 4-byte prefix.
    EXPECT_EQ(Hex::bare(signingData(empty)), "53545800");
}

TEST(XrplSigner, PaymentsAndTrustSetAgreeWithXrpl)
{
    const KeyPair key = testKey();
    const std::string account = key.classicAddress();

    Payment xrp;
    xrp.account = key.accountId();
    xrp.destination = *decodeClassicAddress(destination);
    // 1'500'000 drops here appears as the string "1500000" in xrpl's decoded fields.
    xrp.amount = std::uint64_t{1'500'000};
    xrp.feeDrops = 12;
    xrp.sequence = 7;
    xrp.lastLedgerSequence = 1030;

    // The token payment copies every field of the XRP one and swaps only the amount.
    Payment token = xrp;
    token.amount = rlusd("12.5");

    TrustSet trust;
    trust.account = key.accountId();
    trust.limit = rlusd("1000000000");
    trust.feeDrops = 12;
    trust.sequence = 8;
    trust.lastLedgerSequence = 2000;
    // tfSetNoRipple shows up in the decoded fields as Flags 131072.
    trust.flags = tfSetNoRipple;

    struct Case {
        const char* name;
        StObject tx;
        json expected;
    };
    // The expected objects list neither SigningPubKey nor TxnSignature, since they are compared
    // after withoutSignature.
    const Case cases[] = {
        {"XRP payment",
         toStObject(xrp),
         {{"TransactionType", "Payment"},
          {"Flags", 0},
          {"Sequence", 7},
          {"LastLedgerSequence", 1030},
          {"Amount", "1500000"},
          {"Fee", "12"},
          {"Account", account},
          {"Destination", destination}}},
        {"RLUSD payment",
         toStObject(token),
         {{"TransactionType", "Payment"},
          {"Flags", 0},
          {"Sequence", 7},
          {"LastLedgerSequence", 1030},
          {"Amount", {{"currency", rlusdHex}, {"issuer", issuer}, {"value", "12.5"}}},
          {"Fee", "12"},
          {"Account", account},
          {"Destination", destination}}},
        {"TrustSet",
         toStObject(trust),
         {{"TransactionType", "TrustSet"},
          {"Flags", 131072},
          {"Sequence", 8},
          {"LastLedgerSequence", 2000},
          {"LimitAmount", {{"currency", rlusdHex}, {"issuer", issuer}, {"value", "1000000000"}}},
          {"Fee", "12"},
          {"Account", account}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SignedTransaction signedTx = signTransaction(c.tx, key);
        const auto verdict = judgeSignedBlob(signedTx.blobHex);
        // This stops the case before reading fields from a blob xrpl could not decode.
        ASSERT_EQ(verdict.error, "");
        EXPECT_EQ(withoutSignature(verdict.fields), c.expected);
        EXPECT_TRUE(verdict.signatureValid);
        EXPECT_EQ(verdict.signer, account);
        EXPECT_EQ(signedTx.blobHex, verdict.xrplBlob);
        EXPECT_EQ(signedTx.hash, verdict.xrplHash);
        // Hashing xrpl's own blob with transactionHash must reproduce xrpl's hash.
        EXPECT_EQ(transactionHash(*Hex::data(verdict.xrplBlob)), verdict.xrplHash);

        // Canonical: strict DER with a low S, and our own check agrees.
        // The signature covers every field but itself, SigningPubKey included.
        StObject covered = c.tx;
        covered.setBlob(field::signingPubKey, key.publicKey);
        const Bytes signature = *Hex::data(verdict.fields["TxnSignature"].get<std::string>());
        // verifyDer gets the sha512Half digest of the prefixed fields, which is what the signature
        // is made over.
        EXPECT_TRUE(hd::secp256k1::verifyDer(sha512Half(signingData(covered)), signature, key.publicKey));
    }
}

TEST(XrplSigner, AmountsTheLedgerCannotHoldAreRefusedBeforeSigning)
{
    Payment payment;
    // maxDrops + 1 is refused as an amount, and then as a fee, each when toStObject is called.
    payment.amount = maxDrops + 1;
    EXPECT_THROW(toStObject(payment), XRPLError);
    payment.amount = std::uint64_t{1};
    payment.feeDrops = maxDrops + 1;
    EXPECT_THROW(toStObject(payment), XRPLError);
    Payment token;
    // IssuedValue{123, 0} is refused when building the object, as the comment says.
    token.amount = IssuedAmount{IssuedValue{123, 0}, {}, {}}; // not in normal form
    EXPECT_THROW(toStObject(token), XRPLError);
}
