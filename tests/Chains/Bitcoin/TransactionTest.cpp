/*
 * Checks parsing, serialization, the segwit v0 signing digest, the signature, weight and ids
 * against the BIP-143 native P2WPKH example, held below as two hex constants. Parsing and
 * reserializing must give back the same bytes. Signing the digest for input 1 must give the exact
 * DER signature found in the signed form. Any truncated or lengthened byte string must be refused
 * with BitcoinError.
 */
#include "Chains/Bitcoin/Transaction.h"
#include "Chains/Bitcoin/BitcoinError.h"
#include "Chains/Bitcoin/Script.h"
#include "Chains/Bitcoin/Sighash.h"
#include "Chains/Hd/Secp256k1.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::btc;

namespace {

// The native P2WPKH example of BIP-143.
constexpr const char* unsignedHex =
    "0100000002fff7f7881a8099afa6940d42d1e7f6362bec38171ea3edf433541db4e4ad969f0000000000eeffffffef51e1b804cc89d18"
    "2d279655c3aa89e815b1b309fe287d9b2b55d57b90ec68a0100000000ffffffff02202cb206000000001976a9148280b37df378db99f66f"
    "85c95a783a76ac7a6d5988ac9093510d000000001976a9143bde42dbee7e4dbe6a21b2d50ce2f0167faa815988ac11000000";
constexpr const char* signedHex =
    "01000000000102fff7f7881a8099afa6940d42d1e7f6362bec38171ea3edf433541db4e4ad969f00000000494830450221008b9d1dc26b"
    "a6a9cb62127b02742fa9d754cd3bebf337f7a55d114c8e5cdd30be022040529b194ba3f9281a99f2b1c0a19c0489bc22ede944ccf4ecba"
    "b4cc618ef3ed01eeffffffef51e1b804cc89d182d279655c3aa89e815b1b309fe287d9b2b55d57b90ec68a0100000000ffffffff02202c"
    "b206000000001976a9148280b37df378db99f66f85c95a783a76ac7a6d5988ac9093510d000000001976a9143bde42dbee7e4dbe6a21b2"
    "d50ce2f0167faa815988ac000247304402203609e17b84f6a7d30c80bfa610b5b4542f32a8a0d5447a12fb1366d7f01cc44a0220573a95"
    "4c4518331561406f90300e8f3358f51928d43c212a8caed02de67eebee0121025476c2e83188368da1ff3e292e7acafcdb3566bb0ad253"
    "f62fc70f07aeee635711000000";

Bytes hex(const char* text) { return *Hex::data(text); }

} // namespace

TEST(Transaction, Bip143UnsignedRoundTripAndSighash)
{
    Transaction tx = Transaction::parse(hex(unsignedHex));
    EXPECT_EQ(tx.version, 1);
    ASSERT_EQ(tx.inputs.size(), 2u);
    EXPECT_EQ(tx.inputs[0].prevout.txid, "9f96ade4b41d5433f4eda31e1738ec2b36f6e7d1420d94a6af99801a88f7f7ff");
    EXPECT_EQ(tx.inputs[0].sequence, 0xffffffeeu);
    EXPECT_EQ(tx.lockTime, 0x11u);
    // A byte-exact round trip, so the parser must keep every field the serializer writes.
    EXPECT_EQ(Hex::bare(tx.serialize()), unsignedHex);

    // The scriptCode is built from the P2WPKH input's witness-program script, and the digest
    // commits to it.
    Bytes scriptCode = script::p2wpkhScriptCode(hex("00141d0f172a0ecb48aee1be1f2687d2963ae33f71a1"));
    EXPECT_EQ(Hex::bare(scriptCode), "76a9141d0f172a0ecb48aee1be1f2687d2963ae33f71a188ac");
    // The digest is for input index 1, which spends 600000000 sat. Both the index and the amount
    // enter the segwit v0 digest, so a wrong value in either changes the result.
    EXPECT_EQ(Hex::bare(segwitV0Sighash(tx, 1, scriptCode, 600000000)),
              "c37af31116d1b27caf68aae9e3ac82f1477929014d5b917657d0eb49478cb670");
}

TEST(Transaction, Bip143SignatureOfTheWitnessInput)
{
    Transaction tx = Transaction::parse(hex(unsignedHex));
    Bytes scriptCode = script::p2wpkhScriptCode(hex("00141d0f172a0ecb48aee1be1f2687d2963ae33f71a1"));
    Bytes sighash = segwitV0Sighash(tx, 1, scriptCode, 600000000);
    SecureBytes key = toSecure(hex("619c335025c7f4012e556c2a58b2506e30b8511b53ade95ea316fd8c3286feb9"));
    // The expected DER also appears inside signedHex's witness, so signing must be deterministic:
    // the same key and digest always give the same signature.
    Bytes der = hd::secp256k1::signDer(sighash, key);
    EXPECT_EQ(Hex::bare(der), "304402203609e17b84f6a7d30c80bfa610b5b4542f32a8a0d5447a12fb1366d7f01cc44a0220573a954c"
                              "4518331561406f90300e8f3358f51928d43c212a8caed02de67eebee");
}

TEST(Transaction, Bip143SignedSerialisationWeightAndIds)
{
    Transaction tx = Transaction::parse(hex(signedHex));
    EXPECT_EQ(Hex::bare(tx.serialize()), signedHex);
    // total counts the witness bytes; serialize(false) leaves them out and so gives the base size.
    std::size_t total = hex(signedHex).size();
    std::size_t base = tx.serialize(false).size();
    // Weight counts base bytes four times and witness bytes once, written here as base * 3 +
    // total. vsize rounds weight up to whole quarters, e.g. a weight of 561 gives (561 + 3) / 4 =
    // 141.
    EXPECT_EQ(tx.weight(), base * 3 + total);
    EXPECT_EQ(tx.vsize(), (base * 3 + total + 3) / 4);
    // The witness enters only the wtxid, so the two ids differ for this signed transaction.
    EXPECT_NE(tx.txid(), tx.wtxid());
    // The id BIP-143 publishes for the signed example.
    EXPECT_EQ(tx.txid(), "e8151a2af31c368a35053ddd4bdb285a8595c769a3ad83e0fa02314a602d4609");
}

TEST(Transaction, DamagedBytesAreRefused)
{
    Bytes bytes = hex(signedHex);
    // Prefixes of 0, 3, 10 and 60 bytes, and all but the last byte, must each throw rather than
    // yield a partial transaction.
    for (std::size_t cut : {0ul, 3ul, 10ul, 60ul, bytes.size() - 1}) {
        Bytes part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        EXPECT_THROW(Transaction::parse(part), BitcoinError) << cut;
    }
    // A trailing byte must be refused too, so parse has to consume the input exactly.
    bytes.push_back(0);
    EXPECT_THROW(Transaction::parse(bytes), BitcoinError);
}
