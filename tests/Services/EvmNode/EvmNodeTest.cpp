// The EVM services against a real node (anvil) with the chain id of Base Sepolia, and what
// they sign checked by ethers.

#include "Chains/Ethereum/Token.h"
#include "Models/WalletError.h"
#include "Services/BalanceService.h"
#include "Services/TransactionService.h"
#include "Utils/HexQuantity.h"
#include "fakes/FakeClock.h"
#include "interop/evm/AnvilNode.h"

#include "interop/evm/EvmTestKey.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

using namespace TransactionService;
using testing::AnvilNode;
using Json = nlohmann::json;

constexpr const char* wallet = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
constexpr const char* friendAddress = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";
constexpr const char* oracle = "0x420000000000000000000000000000000000000F";
const EvmNetwork network = EvmNetwork::baseSepolia;

// Gives a value or an address as the hex text of one 32-byte ABI word. SetUp uses it for the token
// contract's storage slot keys and values.
std::string word(const BigUInt& value) { return Hex::string(Hex::abiWord(value)); }
std::string word(const std::string& address) { return Hex::string(Hex::abiWord(*Hex::data(address))); }
// Lowercases byte by byte so that two addresses can be compared whatever their checksum casing is.
// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string lower(std::string s)
{
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class EvmNodeTest : public ::testing::Test {
protected:
    // Starts a single node for the whole suite, and only when both the node tool and the interop
    // helpers are present. Otherwise node stays null, and each SetUp fails with the reported
    // reason.
    static void SetUpTestSuite()
    {
        if (!AnvilNode::missing().empty() || !testing::evmInteropMissing().empty()) return;
        node = std::make_unique<AnvilNode>(84532);
    }
    static void TearDownTestSuite() { node.reset(); }

    // Runs before every test on the shared node. Nonces and the friend's ETH carry over from
    // earlier tests, but the wallet's ETH, the token code, both token balances and the oracle stub
    // are written afresh.
    void SetUp() override
    {
        if (const auto missing = AnvilNode::missing(); !missing.empty()) FAIL() << missing;
        if (const auto missing = testing::evmInteropMissing(); !missing.empty()) FAIL() << missing;
        ASSERT_TRUE(node);
        usdc = *Token::usdc().address(network);
        node->setBalance(wallet, Hex::quantity(BigUInt(100) * bigint::pow10(18)));
        node->setCode(usdc, "0x" + testing::evmFixture("MinimalToken.hex"));
        // The token fixture keys a holder's balance slot by the address word itself, so these
        // writes set balances without sending any transaction. The friend's slot is zeroed because
        // an earlier test may have paid it.
        node->setStorage(usdc, word(wallet), word(BigUInt(1'000'000'000))); // 1,000 USDC
        node->setStorage(usdc, word(friendAddress), word(BigUInt(0)));
        node->setCode(oracle, "0x" + testing::evmFixture("L1FeeOracleStub.hex"));
    }

    // Each call builds a new client that talks only to this node and is bound to the test's fake
    // clock.
    std::unique_ptr<EvmRpcClient> rpc()
    {
        return std::make_unique<EvmRpcClient>(std::vector<std::string>{node->url()}, defaultHttpClient(), clock);
    }
    Balances balancesOf(const std::string& address)
    {
        auto client = rpc();
        return BalanceService::fetch(address, network, *client);
    }

    // Signs and sends, follows the receipt, and checks the transaction with ethers and the node.
    Confirmation sendAndFollow(const PreparedTransfer& t)
    {
        auto client = rpc();
        const std::string hash = send(t, testing::evmTestKey(), *client);
        // Signing the same prepared transfer again must give the hash that send returned. Those
        // re-signed bytes are then decoded independently by ethers.
        const auto signedTx = eth::sign(transaction(t), testing::evmTestKey());
        EXPECT_EQ(hash, Hex::string(signedTx.hash));

        // The helper reports quantities as decimal strings, so each field is compared with
        // toDecimal of the prepared value. Only "to" is lowercased, because its casing may differ.
        const Json decoded = testing::ethersDecode(Hex::string(signedTx.encoding));
        EXPECT_EQ(decoded["type"], 2);
        EXPECT_EQ(decoded["chainId"], "84532");
        EXPECT_EQ(decoded["nonce"], bigint::toDecimal(t.nonce));
        EXPECT_EQ(decoded["maxPriorityFeePerGas"], bigint::toDecimal(t.maxPriorityFeePerGas));
        EXPECT_EQ(decoded["maxFeePerGas"], bigint::toDecimal(t.maxFeePerGas));
        EXPECT_EQ(decoded["gasLimit"], bigint::toDecimal(t.gasLimit));
        EXPECT_EQ(lower(decoded["to"]), lower(t.txDestination));
        EXPECT_EQ(decoded["value"], bigint::toDecimal(t.txValue));
        EXPECT_EQ(decoded["data"], Hex::string(t.calldata));
        EXPECT_TRUE(decoded["accessList"].empty());
        EXPECT_EQ(decoded["from"], wallet); // ethers writes the EIP-55 form
        EXPECT_EQ(decoded["hash"], hash);

        // The node holds exactly these bytes under this hash.
        EXPECT_EQ(node->call("eth_getRawTransactionByHash", {hash}), Hex::string(signedTx.encoding));
        // The node mines in its own time: the receipt is waited for on the real clock.
        EvmRpcClient follower({node->url()}, defaultHttpClient(), systemClock());
        return waitForReceipt(hash, follower, receiptPollInterval, receiptTimeout);
    }

    // One node is shared by every test in the suite. Being inline static, it needs no out-of-class
    // definition.
    static inline std::unique_ptr<AnvilNode> node;
    // Each test gets its own fake clock, and every client made by rpc() shares it.
    std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>();
    std::string usdc;
};

TEST_F(EvmNodeTest, ReadsNativeAndTokenBalances)
{
    const Balances b = balancesOf(wallet);
    EXPECT_EQ(b.ethWei, BigUInt(100) * bigint::pow10(18));
    EXPECT_EQ(b.tokenUnits, (std::map<std::string, BigUInt>{{"USDC", 1'000'000'000}}));
    auto client = rpc();
    // The client reads the chain id from the node, which was started with 84532.
    EXPECT_EQ(client->chainID(), 84532);
}

TEST_F(EvmNodeTest, NativeTransferIsMinedAndConfirmed)
{
    const Balances before = balancesOf(wallet);
    auto client = rpc();
    const BigUInt amount = bigint::pow10(16); // 0.01 ETH
    const auto t = prepare(Asset::native(), network, wallet, friendAddress, amount, *client, before);
    EXPECT_EQ(t.l1DataFee, BigUInt(100'000'000'000'000ull)); // from the oracle stub
    EXPECT_EQ(t.gasLimit, 25200);
    // prepare takes the pending nonce, so it counts the transactions that earlier tests left on
    // the shared node.
    EXPECT_EQ(t.nonce, *Hex::toInteger(node->call("eth_getTransactionCount", {wallet, "pending"}).get<std::string>()));
    // The friend's ETH is not reset by SetUp, so the test compares against its balance before the
    // send rather than against zero.
    const BigUInt friendBefore = balancesOf(friendAddress).ethWei;

    EXPECT_EQ(sendAndFollow(t), Confirmation::confirmed);
    EXPECT_EQ(balancesOf(friendAddress).ethWei, friendBefore + amount);
    const BigUInt after = balancesOf(wallet).ethWei;
    // Strictly below before minus amount, because some gas was paid. At or above the bound on the
    // next line, because the gas charge cannot exceed gasLimit × maxFeePerGas.
    EXPECT_LT(after, before.ethWei - amount);
    EXPECT_GE(after, before.ethWei - amount - t.gasLimit * t.maxFeePerGas);
}

TEST_F(EvmNodeTest, TokenTransferMovesTokens)
{
    auto client = rpc();
    const auto t =
        prepare(Asset::token(Token::usdc()), network, wallet, friendAddress, 1'500'000, *client, balancesOf(wallet));
    // A token transfer is a call to the token contract carrying no ETH. The recipient and amount
    // travel in the calldata.
    EXPECT_EQ(t.txDestination, usdc);
    EXPECT_EQ(t.txValue, 0);
    EXPECT_EQ(sendAndFollow(t), Confirmation::confirmed);
    EXPECT_EQ(balancesOf(friendAddress).tokenUnits.at("USDC"), 1'500'000);
    // 1,000,000,000 − 1,500,000 leaves 998,500,000 units with the wallet.
    EXPECT_EQ(balancesOf(wallet).tokenUnits.at("USDC"), 1'000'000'000 - 1'500'000);

    // Asking again for the same mined transaction is no failure: the network holds it.
    auto again = rpc();
    // Sending the same mined transaction again on a new client must return its hash instead of
    // throwing.
    EXPECT_EQ(send(t, testing::evmTestKey(), *again),
              Hex::string(eth::sign(transaction(t), testing::evmTestKey()).hash));
}

TEST_F(EvmNodeTest, ARepeatedBroadcastIsHeardAsAlreadyHeldAndAnotherRefusalStands)
{
    // Held in the pool, not mined: the node answers the repeat with its own already-known words.
    node->call("evm_setAutomine", {false});
    auto client = rpc();
    // With automine off, the first send stays in the pool, so the node knows it but has not mined
    // it.
    const auto t = prepare(Asset::native(), network, wallet, friendAddress, 1000, *client, balancesOf(wallet));
    const std::string hash = Hex::string(eth::sign(transaction(t), testing::evmTestKey()).hash);
    EXPECT_EQ(send(t, testing::evmTestKey(), *client), hash);
    try {
        // Broadcasting straight to the node, bypassing send, shows the node's own refusal message.
        // send on a new client must then still return the hash.
        node->call("eth_sendRawTransaction", {Hex::string(eth::sign(transaction(t), testing::evmTestKey()).encoding)});
        ADD_FAILURE() << "the node took the same transaction twice";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"transaction already imported\""), std::string::npos) << e.what();
    }
    auto again = rpc();
    EXPECT_EQ(send(t, testing::evmTestKey(), *again), hash);

    // A transfer the node refuses and does not hold is a failure with the node's words.
    PreparedTransfer tooDear = t;
    // The next nonce keeps this transfer from being a duplicate. A 2^200 fee cap makes gasLimit ×
    // maxFeePerGas far exceed the 100 ETH funded.
    tooDear.nonce += 1;
    tooDear.maxFeePerGas = BigUInt(1) << 200;
    tooDear.maxPriorityFeePerGas = 1;
    auto third = rpc();
    try {
        send(tooDear, testing::evmTestKey(), *third);
        ADD_FAILURE() << "a refused transfer counted as sent";
    } catch (const WalletError& e) {
        EXPECT_EQ(e.kind(), WalletError::Kind::rpc);
    }
    // Automine must be switched back on because the node serves the later tests. Mining once then
    // includes the pooled first transfer, and status 0x1 shows it succeeded.
    node->call("evm_setAutomine", {true});
    node->call("evm_mine", Json::array());
    auto receipt = node->call("eth_getTransactionReceipt", {hash});
    ASSERT_TRUE(receipt.is_object());
    EXPECT_EQ(receipt["status"], "0x1");
}

TEST_F(EvmNodeTest, RevertedTransferIsMinedAndFailed)
{
    auto client = rpc();
    const auto t =
        prepare(Asset::token(Token::usdc()), network, wallet, friendAddress, 10, *client, balancesOf(wallet));
    // The balance is zeroed after prepare, so the gas estimate passed but execution reverts. The
    // receipt then reads as failed.
    node->setStorage(usdc, word(wallet), word(BigUInt(0))); // spent elsewhere before signing
    EXPECT_EQ(sendAndFollow(t), Confirmation::failed);
    EXPECT_EQ(balancesOf(friendAddress).tokenUnits.at("USDC"), 0);
}

TEST_F(EvmNodeTest, EstimateRefusesATransferAboveTheTokenBalance)
{
    auto client = rpc();
    Balances unknown = balancesOf(wallet);
    unknown.tokenUnits.clear(); // balance not known: the node decides
    try {
        // 2,000,000,000 is twice the 1,000,000,000 held. The estimate therefore runs a reverting
        // transfer, and prepare passes on the node's revert as an rpc error.
        prepare(Asset::token(Token::usdc()), network, wallet, friendAddress, 2'000'000'000, *client, unknown);
        FAIL() << "no error";
    } catch (const WalletError& e) {
        EXPECT_EQ(e.kind(), WalletError::Kind::rpc);
        EXPECT_NE(std::string(e.what()).find("revert"), std::string::npos) << e.what();
    }
}

TEST_F(EvmNodeTest, WholeBalanceCannotPayForGas)
{
    auto client = rpc();
    const Balances b = balancesOf(wallet);
    try {
        // Sending the whole balance leaves nothing for gas. haveCoins gives the 100 × 10^18 wei as
        // "100" whole coins.
        prepare(Asset::native(), network, wallet, friendAddress, b.ethWei, *client, b);
        FAIL() << "no error";
    } catch (const WalletError& e) {
        EXPECT_EQ(e.kind(), WalletError::Kind::insufficientETHForGas);
        EXPECT_EQ(e.haveCoins(), "100");
    }
}

} // namespace
} // namespace tarnwell
