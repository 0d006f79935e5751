/*
 * Tests the type-2 Ethereum transaction encoder and signer. signingPayload produces 0x02 followed
 * by an RLP list of nine fields, signingHash is the Keccak-256 of that payload, and sign with a
 * secp256k1 key returns the signed encoding with its hash, yParity, r and s. The tests decode the
 * RLP back to check field order, minimal integer encoding and width limits, and they recover the
 * signer from the signature. Finally they hand the signed bytes to an ethers-based decoder so that
 * an independent implementation has to agree field by field.
 */
#include "Chains/Ethereum/Eip1559Transaction.h"

#include "Chains/Ethereum/Rlp.h"
#include "Chains/Hd/HdError.h"
#include "Chains/Hd/Secp256k1.h"
#include "Platform/Crypto.h"
#include "Utils/Hex.h"
#include "interop/evm/EthersOracle.h"

#include "interop/evm/EvmTestKey.h"

#include <gtest/gtest.h>

namespace tarnwell::eth {
namespace {

constexpr const char* testAddress = "0x9858effd232b4033e47d90003d41ec34ecaeda94";

// An address is the last 20 bytes of the Keccak-256 of the uncompressed public key with its
// leading format byte removed.
std::string addressOf(ByteView privateKey)
{
    const Bytes pub = hd::secp256k1::publicKey(privateKey, false);
    const Bytes hash = crypto::keccak256(ByteView(pub).subspan(1));
    return Hex::string(ByteView(hash).subspan(12));
}

Eip1559Transaction sample()
{
    // The fields in order are chain id, nonce, max priority fee, max fee, gas limit, destination,
    // value and data, as the ethers comparison below confirms.
    return {84532,
            7,
            1'000'000,
            2'000'000'001,
            25'200,
            *Hex::data("0x036CbD53842c5426634e7929541eC2318f3dCF7e"),
            BigUInt(1'000'000'000'000'000ull),
            *Hex::data("0xa9059cbb")};
}

TEST(Eip1559TransactionTest, TheTestKeyIsTheKnownAccount) { EXPECT_EQ(addressOf(testing::evmTestKey()), testAddress); }

TEST(Eip1559TransactionTest, SigningPayloadIsTypeTwoAndTheNineFields)
{
    const Eip1559Transaction tx = sample();
    const Bytes payload = tx.signingPayload();
    ASSERT_FALSE(payload.empty());
    EXPECT_EQ(payload[0], 0x02);
    const auto list = rlp::decode(ByteView(payload).subspan(1));
    ASSERT_TRUE(list.isList());
    ASSERT_EQ(list.items().size(), 9u);
    // Integers are big-endian with leading zero bytes dropped: 84,532 is 014a34, 1,000,000 is
    // 0f4240 and 25,200 is 6270.
    EXPECT_EQ(Hex::bare(list.items()[0].bytes()), "014a34"); // 84532
    EXPECT_EQ(Hex::bare(list.items()[1].bytes()), "07");
    EXPECT_EQ(Hex::bare(list.items()[2].bytes()), "0f4240");
    EXPECT_EQ(Hex::bare(list.items()[4].bytes()), "6270");
    EXPECT_EQ(list.items()[5].bytes(), tx.to);
    EXPECT_EQ(Hex::bare(list.items()[7].bytes()), "a9059cbb");
    // The access list is encoded as an empty list.
    EXPECT_TRUE(list.items()[8].isList());
    EXPECT_TRUE(list.items()[8].items().empty());
    EXPECT_EQ(tx.signingHash(), crypto::keccak256(payload));
}

TEST(Eip1559TransactionTest, ZeroFieldsAreEmptyStrings)
{
    // A zero nonce, a zero value and empty data each encode as the empty string rather than as a
    // 0x00 byte.
    Eip1559Transaction tx{1, 0, 0, 0, 21000, Bytes(20, 0x11), 0, {}};
    const auto list = rlp::decode(ByteView(tx.signingPayload()).subspan(1));
    EXPECT_TRUE(list.items()[1].bytes().empty());
    EXPECT_TRUE(list.items()[6].bytes().empty());
    EXPECT_TRUE(list.items()[7].bytes().empty());
}

TEST(Eip1559TransactionTest, DestinationMustBeTwentyBytes)
{
    Eip1559Transaction tx = sample();
    // This leaves 19 bytes instead of 20.
    tx.to.pop_back();
    EXPECT_THROW(tx.signingPayload(), TransactionEncodingError);
}

TEST(Eip1559TransactionTest, NumbersWiderThanTheirWordsAreRefused)
{
    Eip1559Transaction tx = sample();
    // 2^256 needs more than 32 bytes for a fee, and the nonce is limited to 64 bits, so 2^64 is
    // refused while 2^64 − 1 is accepted.
    tx.maxFeePerGas = BigUInt(1) << 256;
    EXPECT_THROW(tx.signingPayload(), TransactionEncodingError);
    tx = sample();
    tx.nonce = BigUInt(1) << 64;
    EXPECT_THROW(tx.signingPayload(), TransactionEncodingError);
    tx.nonce = (BigUInt(1) << 64) - 1;
    EXPECT_NO_THROW(tx.signingPayload());
}

TEST(Eip1559TransactionTest, SigningIsDeterministicAndHashesTheEncoding)
{
    const auto key = testing::evmTestKey();
    const auto a = sign(sample(), key);
    const auto b = sign(sample(), key);
    EXPECT_EQ(a.encoding, b.encoding);
    EXPECT_EQ(a.hash, crypto::keccak256(a.encoding));
    EXPECT_EQ(a.r.size(), 32u);
    EXPECT_EQ(a.s.size(), 32u);
    const auto list = rlp::decode(ByteView(a.encoding).subspan(1));
    // The signed list adds yParity, r and s to the nine fields, giving 12 items.
    ASSERT_EQ(list.items().size(), 12u);
    // The signature recovers to the signer.
    const auto pub = hd::secp256k1::recover(
        sample().signingHash(),
        [&] {
            // recover takes r followed by s as one 64-byte compact signature, plus the parity.
            Bytes compact = a.r;
            compact.insert(compact.end(), a.s.begin(), a.s.end());
            return compact;
        }(),
        a.yParity);
    ASSERT_TRUE(pub.has_value());
    EXPECT_EQ(Hex::string(ByteView(crypto::keccak256(ByteView(*pub).subspan(1))).subspan(12)), testAddress);
}

TEST(Eip1559TransactionTest, InvalidKeyFails)
{
    const Bytes zero(32, 0);
    // A zero scalar raises HdError; a 31-byte key only has to throw something.
    EXPECT_THROW(sign(sample(), zero), hd::HdError);
    const Bytes shortKey(31, 1);
    EXPECT_ANY_THROW(sign(sample(), shortKey));
}

// ethers decodes what we sign to exactly the fields we put in, and recovers our address.
TEST(Eip1559TransactionTest, EthersDecodesTheSignedTransaction)
{
    // Missing interop tooling fails this test instead of skipping it.
    if (const auto missing = testing::evmInteropMissing(); !missing.empty()) FAIL() << missing;
    const auto key = testing::evmTestKey();
    // The cases are the sample, a plain zero-value transfer, and extremes: nonce 2^40, max fee
    // 2^70, value 2^256 − 1 and 200 bytes of data.
    std::vector<Eip1559Transaction> cases{
        sample(),
        {1, 0, 1, 1, 21000, *Hex::data("0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045"), 0, {}},
        {534352, BigUInt(1) << 40, 0, BigUInt(1) << 70, 1'000'000, Bytes(20, 0xFF), (BigUInt(1) << 256) - 1,
         Bytes(200, 0x5A)},
    };
    for (const auto& tx : cases) {
        const auto signedTx = sign(tx, key);
        // The signed bytes go out as hex, and the numeric fields that come back are compared with
        // bigint::toDecimal of our values.
        const auto decoded = testing::ethersDecode(Hex::string(signedTx.encoding));
        SCOPED_TRACE(decoded.dump());
        EXPECT_EQ(decoded["type"], 2);
        EXPECT_EQ(decoded["chainId"], bigint::toDecimal(tx.chainID));
        EXPECT_EQ(decoded["nonce"], bigint::toDecimal(tx.nonce));
        EXPECT_EQ(decoded["maxPriorityFeePerGas"], bigint::toDecimal(tx.maxPriorityFeePerGas));
        EXPECT_EQ(decoded["maxFeePerGas"], bigint::toDecimal(tx.maxFeePerGas));
        EXPECT_EQ(decoded["gasLimit"], bigint::toDecimal(tx.gasLimit));
        EXPECT_EQ(Hex::data(decoded["to"].get<std::string>()), tx.to);
        EXPECT_EQ(decoded["value"], bigint::toDecimal(tx.value));
        EXPECT_EQ(decoded["data"], Hex::string(tx.data));
        EXPECT_TRUE(decoded["accessList"].empty());
        EXPECT_EQ(Hex::data(decoded["from"].get<std::string>()), Hex::data(testAddress));
        EXPECT_EQ(decoded["hash"], Hex::string(signedTx.hash));
        // unsignedSerialized must equal our payload, so both sides sign the same bytes.
        EXPECT_EQ(decoded["unsignedSerialized"], Hex::string(tx.signingPayload()));
        EXPECT_EQ(decoded["yParity"], signedTx.yParity);
        EXPECT_EQ(decoded["r"], Hex::string(signedTx.r));
        EXPECT_EQ(decoded["s"], Hex::string(signedTx.s));
    }
}

} // namespace
} // namespace tarnwell::eth
