/*
 * Checks Tron block-header hashing, transaction encoding, signing and rebuilding by tronweb. Every
 * transaction here is built on one real Nile block header. It is either a plain TRX transfer or a
 * TRC-20 transfer call, and its reference fields and expiry are taken from that header. The tests
 * then compare the protobuf raw bytes, the id, the JSON form and recoverable signatures with
 * hand-built values, the node's block id and tronweb's rebuild.
 */
#include "Chains/Tron/Transaction.h"
#include "Chains/Tron/Address.h"
#include "Chains/Tron/BlockHeader.h"
#include "Chains/Tron/Key.h"
#include "Chains/Tron/Signer.h"
#include "Platform/Crypto.h"
#include "Utils/HexQuantity.h"
#include "interop/tron/TronWebOracle.h"
#include "support/TestPhrase.h"

#include <gtest/gtest.h>

namespace tarnwell::tron {
namespace {

Bytes hex(std::string_view text) { return Hex::data(text).value(); }

// A real Nile block as the HTTP API reported it, with the block id the node gave it.
BlockHeader nileBlock()
{
    BlockHeader header;
    header.number = 66987627;
    header.timestamp = 1777445307000;
    header.version = 34;
    header.txTrieRoot = hex("f8156964cc3e5793a368f938a18ea45c02bd48fe3a412f7091ce8d9ef56df174");
    header.parentHash = hex("0000000003fe266a65d5194c947f6f7a059d4646c8e9a5293226bc7fdcfc775e");
    header.witnessAddress = hex("41e7860196ad5b5718c1d6326babab039b70b8c1cd");
    return header;
}
constexpr std::string_view nileBlockId = "0000000003fe266bf6b6d392f654dc2e5011601546ed04623d9fcc4e9d439a25";

const Bytes owner = hex("41c8599111f29c1e1e061265b4af93ea1f274ad78a");       // TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH
const Bytes recipient = hex("417e5f4552091a69125d5dfcb7b8c2659029395bdf");   // TMVQGm1qAQYVdetCeGRRkTWYYrLXuHK2HC
const Bytes usdtMainnet = hex("41a614f803b6fd780986a42c78ec9c7f77e6ded13c"); // TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t

Transaction onNileBlock(Contract contract, std::int64_t feeLimit)
{
    // Expiration is the block timestamp plus 600,000 ms, ten minutes, and the transaction's own
    // timestamp is the block's.
    const BlockHeader block = nileBlock();
    return Transaction{block.refBlockBytes(), block.refBlockHash(), block.timestamp, block.timestamp + 600000, feeLimit,
                       std::move(contract)};
}

// A fee limit of 0 leaves fee_limit out of both the raw bytes and the JSON, as the tests below
// check.
Transaction trxTransfer() { return onNileBlock(TransferContract{owner, recipient, 1'500'000}, 0); }

Transaction usdtTransfer()
{
    // The amount is packed as a 32-byte ABI word before being appended to the call data.
    const Bytes amountWord = Hex::abiWord(BigUInt(2'500'000));
    return onNileBlock(TriggerSmartContract{owner, usdtMainnet, 0, trc20TransferData(recipient, amountWord)},
                       100'000'000);
}

// The block id is the hash the node gave, so matching it proves the header is encoded and hashed
// the way the node does it.
TEST(TronBlockHeader, BlockIdOfARealBlockMatchesTheNode) { EXPECT_EQ(Hex::bare(nileBlock().blockId()), nileBlockId); }

TEST(TronBlockHeader, ReferenceFieldsComeFromNumberAndId)
{
    // Block number 66,987,627 is 0x03FE266B, so the reference bytes are its last two bytes, 266b.
    // The reference hash is bytes 8 to 15 of the block id, right after the eight bytes that hold
    // the number.
    const BlockHeader block = nileBlock();
    EXPECT_EQ(Hex::bare(block.refBlockBytes()), "266b");
    EXPECT_EQ(Hex::bare(block.refBlockHash()), "f6b6d392f654dc2e");
}

TEST(TronBlockHeader, EmptyRootStillHashes)
{
    BlockHeader block = nileBlock();
    // With an empty root the id is still 32 bytes and still starts with the block number; only the
    // hashed part changes.
    block.txTrieRoot.clear();
    const Bytes id = block.blockId();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(Hex::bare(ByteView(id).first(8)), "0000000003fe266b");
    EXPECT_NE(Hex::bare(id), nileBlockId);
}

TEST(TronTransaction, Trc20CallDataIsSelectorRecipientWordAndAmountWord)
{
    // The recipient's leading 0x41 is dropped and the remaining 20 bytes are left-padded to a
    // 32-byte word, followed by the amount word.
    const Bytes data = trc20TransferData(recipient, Hex::abiWord(BigUInt(1)));
    EXPECT_EQ(Hex::bare(data), "a9059cbb"
                               "0000000000000000000000007e5f4552091a69125d5dfcb7b8c2659029395bdf"
                               "0000000000000000000000000000000000000000000000000000000000000001");
}

TEST(TronTransaction, RawDataOfATrxTransferIsTheProtobufEncoding)
{
    // Field by field: ref_block_bytes(1), ref_block_hash(4), expiration(8), contract(11), timestamp(14).
    const std::string contract = "0a15" + Hex::bare(owner) + "1215" + Hex::bare(recipient) + "18e0c65b";
    const std::string any =
        "0a2d" + Hex::bare(asBytes("type.googleapis.com/protocol.TransferContract")) + "12" + "32" + contract;
    const std::string expected = "0a02266b"
                                 "2208f6b6d392f654dc2e"
                                 "40"
                                 "b8d4a0c0dd33"
                                 "5a"
                                 "67"
                                 "0801"
                                 "12"
                                 "63"
                               + any
                               + "70"
                                 "f884fcbfdd33";
    EXPECT_EQ(Hex::bare(trxTransfer().rawData()), expected);
}

TEST(TronTransaction, IdIsSha256OfRawData)
{
    const Transaction tx = trxTransfer();
    EXPECT_EQ(tx.id().size(), 32u);
    // The id must equal a plain SHA-256 of rawData, so it can be recomputed by anyone holding the
    // raw bytes.
    EXPECT_EQ(Hex::bare(tx.id()), Hex::bare(crypto::sha256(tx.rawData())));
}

TEST(TronTransaction, JsonCarriesTheFieldsOfEachContract)
{
    const nlohmann::json trx = trxTransfer().rawDataJson();
    EXPECT_EQ(trx.at("ref_block_bytes"), "266b");
    EXPECT_EQ(trx.at("ref_block_hash"), "f6b6d392f654dc2e");
    EXPECT_EQ(trx.at("timestamp"), 1777445307000);
    EXPECT_EQ(trx.at("expiration"), 1777445907000);
    // Zero-valued fields such as fee_limit here and call_value below are omitted, matching the raw
    // bytes that leave them out.
    EXPECT_FALSE(trx.contains("fee_limit"));
    const auto& contract = trx.at("contract").at(0);
    EXPECT_EQ(contract.at("type"), "TransferContract");
    EXPECT_EQ(contract.at("parameter").at("type_url"), "type.googleapis.com/protocol.TransferContract");
    EXPECT_EQ(contract.at("parameter").at("value").at("amount"), 1500000);
    EXPECT_EQ(contract.at("parameter").at("value").at("owner_address"), Hex::bare(owner));
    EXPECT_EQ(contract.at("parameter").at("value").at("to_address"), Hex::bare(recipient));

    const nlohmann::json usdt = usdtTransfer().rawDataJson();
    EXPECT_EQ(usdt.at("fee_limit"), 100000000);
    const auto& call = usdt.at("contract").at(0);
    EXPECT_EQ(call.at("type"), "TriggerSmartContract");
    EXPECT_EQ(call.at("parameter").at("value").at("contract_address"), Hex::bare(usdtMainnet));
    EXPECT_FALSE(call.at("parameter").at("value").contains("call_value"));
    EXPECT_EQ(call.at("parameter").at("value").at("data").get<std::string>().substr(0, 8), "a9059cbb");
}

// The public test phrase's key; owner above is its address.
SecureBytes testKey() { return privateKeyFromMnemonic(testing::testPhrase).value(); }

TEST(TronSigner, SignatureIsDeterministicAndRecoversToTheOwner)
{
    const SecureBytes key = testKey();
    for (const Transaction& tx : {trxTransfer(), usdtTransfer()}) {
        const Bytes signature = sign(tx, key);
        ASSERT_EQ(signature.size(), signatureLength);
        // Byte 64 is the recovery id, which must be 0 or 1 for signer to rebuild the public key.
        EXPECT_LE(signature[64], 1);
        // Signing twice must give the same bytes, so signatures are deterministic and repeatable
        // in fixtures.
        EXPECT_EQ(sign(tx, key), signature);
        EXPECT_EQ(signer(tx, signature), owner);
    }
}

TEST(TronSigner, TamperedSignatureOrTransactionDoesNotRecoverTheOwner)
{
    const Transaction tx = trxTransfer();
    Bytes signature = sign(tx, testKey());
    Transaction other = tx;
    // Changing the amount changes the id, so the same signature recovers some other address or
    // none.
    std::get<TransferContract>(other.contract).amount += 1;
    EXPECT_NE(signer(other, signature), owner);
    signature[10] ^= 0x01;
    EXPECT_NE(signer(tx, signature), owner);
    // A 64-byte signature has no recovery byte, so signer gives nullopt instead of an address.
    EXPECT_FALSE(signer(tx, Bytes(64, 1)).has_value());
}

class TronWebRebuild : public ::testing::TestWithParam<int> { };

// tronweb rebuilds the raw bytes from our JSON alone and recovers our signature.
TEST_P(TronWebRebuild, SameRawBytesIdAndSigner)
{
    // If tronweb cannot run, the test fails with the reason rather than passing unchecked.
    const std::string missing = testing::tronweb::unavailableReason();
    ASSERT_TRUE(missing.empty()) << missing;
    const Transaction tx = GetParam() == 0 ? trxTransfer() : usdtTransfer();
    // tronweb sees only our broadcast JSON, so matching raw bytes, id and signer proves the JSON
    // alone is enough to rebuild and verify the transaction.
    const nlohmann::json json = tx.broadcastJson(sign(tx, testKey()));
    std::string error;
    const auto rebuilt = testing::tronweb::check(json, error);
    ASSERT_TRUE(rebuilt) << error;
    EXPECT_EQ(rebuilt->rawDataHex, Hex::bare(tx.rawData()));
    EXPECT_EQ(rebuilt->rawDataHex, json.at("raw_data_hex"));
    EXPECT_EQ(rebuilt->txID, Hex::bare(tx.id()));
    EXPECT_EQ(rebuilt->txID, json.at("txID"));
    EXPECT_EQ(rebuilt->signers, std::vector<std::string>{"TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH"});
}

// Parameter 0 runs the TRX transfer and 1 the TRC-20 transfer.
INSTANTIATE_TEST_SUITE_P(TrxAndUsdt, TronWebRebuild, ::testing::Values(0, 1));

} // namespace
} // namespace tarnwell::tron
