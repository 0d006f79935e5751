/*
 * Tests TransactionService against a ScriptedNode. The areas covered are feeParameters for each
 * network's fee model, prepare's pricing, gas margin, token calldata, L1 data fee and balance
 * refusals, send's signing, broadcast and settling of uncertain outcomes, and waitForReceipt's
 * polling. SetUp scripts a default node with nonce 7, base fee 10 gwei, tip 1 gwei, gas price 3
 * gwei, estimate 21000 and a reverting eth_call, and each test rescripts only the methods it
 * varies. Assertions read the server's request log through node.methods() and paramsOf(), so tests
 * clear the log before the part they measure. A FakeClock records sleeps instead of waiting.
 */
#include "Services/TransactionService.h"

#include "Chains/Ethereum/Rlp.h"
#include "Chains/Ethereum/Token.h"
#include "Models/SendOutcomeUnknown.h"
#include "Models/WalletError.h"
#include "Services/Evm/RpcTestSupport.h"
#include "Utils/HexQuantity.h"
#include "fakes/Gate.h"

#include "interop/evm/EvmTestKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace tarnwell {
namespace {

using namespace TransactionService;
using testing::FakeClock;
using testing::FakeHttpServer;
using testing::ScriptedNode;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Both addresses are in mixed-case checksum form; one refusal case below changes the recipient's
// last digit to break its checksum.
constexpr const char* wallet = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
constexpr const char* friendAddress = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";
// One gwei in wei; the fee expectations below are written as multiples of it.
const BigUInt gwei = 1'000'000'000;

// Runs call and returns the WalletError it throws. If call returns normally, the test is marked
// failed and a placeholder error is returned so the caller's checks can still run. Exceptions of
// other types are not caught.
WalletError errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const WalletError& error) {
        return error;
    }
    ADD_FAILURE() << "no WalletError";
    return WalletError::internalError("none");
}

// "0x" and the hash's digits in capitals: the same hash.
std::string inCapitals(std::string hash)
{
    // The first two characters are skipped, so the input must carry a two-character prefix; only
    // the hex digits are upper-cased.
    std::transform(hash.begin() + 2, hash.end(), hash.begin() + 2,
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return hash;
}

class TransactionServiceTest : public ::testing::Test {
protected:
    // Scripts every pricing method the service may ask. With these values an Ethereum native
    // transfer gets maxFee 2 × 10 + 1 = 21 gwei, and the 21000 estimate becomes a 25200 limit.
    // eth_call reverts, so no network gets an L1 data fee unless a test scripts one.
    void SetUp() override
    {
        node.result("eth_getTransactionCount", "0x7");
        node.result("eth_getBlockByNumber", Json{{"baseFeePerGas", Hex::quantity(10 * gwei)}});
        node.result("eth_maxPriorityFeePerGas", Hex::quantity(gwei));
        node.result("eth_gasPrice", Hex::quantity(3 * gwei));
        node.result("eth_estimateGas", "0x5208"); // 21000
        node.error("eth_call", 3, "execution reverted");
    }
    // Builds a fresh client on each call, pointed only at this node and sharing the fixture's fake
    // clock.
    EvmRpcClient rpc() { return EvmRpcClient({node.url()}, defaultHttpClient(), clock); }
    // 100 ETH in wei and no token balances, enough for any native send in these tests.
    Balances rich() const { return {BigUInt(100) * bigint::pow10(18), {}}; }

    FakeHttpServer server;
    ScriptedNode node{server};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

// One feeParameters scenario: the scripted base fee, gas price and tip, the expected maxFee and
// tip, and the exact requests expected, in order. An absent baseFee or gasPrice leaves the
// previous script in place, and an absent tip scripts a failure.
struct FeeCase {
    std::string name;
    EvmNetwork network;
    std::optional<BigUInt> baseFee;
    std::optional<BigUInt> gasPrice;
    std::optional<BigUInt> tip; // nothing: the tip request fails
    BigUInt maxFee;
    BigUInt expectedTip;
    std::vector<std::string> requests;
};

TEST_F(TransactionServiceTest, FeeModelsPriceGasAsHandComputed)
{
    // The two request orders expected: base-fee models read the latest block before the tip, and
    // gas-price models read the gas price before the tip.
    const std::vector<std::string> baseAndTip{"eth_getBlockByNumber", "eth_maxPriorityFeePerGas"};
    const std::vector<std::string> priceAndTip{"eth_gasPrice", "eth_maxPriorityFeePerGas"};
    // In the base-fee models each expected maxFee is twice the base fee plus the expected tip;
    // ethereum with tip 0 gives 2 × 10 gwei + 1 = 20'000'000'001, because a zero tip is expected
    // as 1 there. A failing tip is expected as 1'000'000 on ethereum and the OP Stack, but as 0 on
    // arbitrum, which also keeps a zero tip at 0. Linea expects the scripted tip, or the gas price
    // when the tip fails, or 1 when both are zero. BNB asks only the gas price and expects it for
    // both values, with 0 raised to 1.
    const std::vector<FeeCase> cases{
        {"eip1559 tip 0", EvmNetwork::ethereum, 10 * gwei, {}, BigUInt(0), BigUInt(20'000'000'001), 1, baseAndTip},
        {"eip1559 tip failing",
         EvmNetwork::ethereum,
         10 * gwei,
         {},
         {},
         BigUInt(20'001'000'000),
         1'000'000,
         baseAndTip},
        {"eip1559 tip 2 gwei", EvmNetwork::polygon, 30 * gwei, {}, 2 * gwei, 62 * gwei, 2 * gwei, baseAndTip},
        {"op stack", EvmNetwork::baseSepolia, 10 * gwei, {}, BigUInt(0), BigUInt(20'000'000'001), 1, baseAndTip},
        {"op stack tip failing",
         EvmNetwork::optimism,
         10 * gwei,
         {},
         {},
         BigUInt(20'001'000'000),
         1'000'000,
         baseAndTip},
        {"scroll", EvmNetwork::scroll, BigUInt(5), {}, BigUInt(3), BigUInt(13), 3, baseAndTip},
        {"arbitrum tip failing", EvmNetwork::arbitrum, BigUInt(10'000'000), {}, {}, BigUInt(20'000'000), 0, baseAndTip},
        {"arbitrum tip 0",
         EvmNetwork::arbitrum,
         BigUInt(10'000'000),
         {},
         BigUInt(0),
         BigUInt(20'000'000),
         0,
         baseAndTip},
        {"arbitrum tip 5",
         EvmNetwork::arbitrum,
         BigUInt(10'000'000),
         {},
         BigUInt(5),
         BigUInt(20'000'005),
         5,
         baseAndTip},
        {"linea 10 and 50", EvmNetwork::linea, {}, BigUInt(10), BigUInt(50), BigUInt(57), 50, priceAndTip},
        {"linea 100 and 5", EvmNetwork::linea, {}, BigUInt(100), BigUInt(5), BigUInt(120), 5, priceAndTip},
        {"linea tip failing", EvmNetwork::linea, {}, BigUInt(30), {}, BigUInt(37), 30, priceAndTip},
        {"linea all zero", EvmNetwork::linea, {}, BigUInt(0), BigUInt(0), BigUInt(7), 1, priceAndTip},
        {"linea equal", EvmNetwork::linea, {}, BigUInt(70), BigUInt(77), BigUInt(84), 77, priceAndTip},
        {"bnb zero", EvmNetwork::bnb, {}, BigUInt(0), {}, BigUInt(1), 1, {"eth_gasPrice"}},
        {"bnb 3 gwei", EvmNetwork::bnb, {}, 3 * gwei, {}, 3 * gwei, 3 * gwei, {"eth_gasPrice"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log makes node.methods() list only this case's requests.
        server.clearLog();
        if (c.baseFee) node.result("eth_getBlockByNumber", Json{{"baseFeePerGas", Hex::quantity(*c.baseFee)}});
        if (c.gasPrice) node.result("eth_gasPrice", Hex::quantity(*c.gasPrice));
        // A missing tip is scripted as a -32601 error that names the method.
        if (c.tip)
            node.result("eth_maxPriorityFeePerGas", Hex::quantity(*c.tip));
        else
            node.error("eth_maxPriorityFeePerGas", -32601, "the method eth_maxPriorityFeePerGas does not exist");
        // A new client for each case, so no state from an earlier case's client carries over.
        auto client = rpc();
        const FeeParameters fees = feeParameters(c.network, client);
        EXPECT_EQ(fees.maxFee, c.maxFee);
        EXPECT_EQ(fees.tip, c.expectedTip);
        // Checked in every case: the fee cap is never below the tip.
        EXPECT_GE(fees.maxFee, fees.tip);
        EXPECT_EQ(node.methods(), c.requests);
    }
}

TEST_F(TransactionServiceTest, BaseFeeAndGasPriceFailuresPassOn)
{
    // A latest block without baseFeePerGas makes the ethereum model fail with its own message
    // instead of pricing with the gas price.
    node.result("eth_getBlockByNumber", Json{{"number", "0x1"}});
    auto client = rpc();
    EXPECT_EQ(errorOf([&] { feeParameters(EvmNetwork::ethereum, client); }).text(), "Latest block has no base fee.");
    node.error("eth_gasPrice", -32000, "boom");
    // The node's error message becomes the WalletError text unchanged, for both gas-price models.
    EXPECT_EQ(errorOf([&] { feeParameters(EvmNetwork::bnb, client); }).text(), "boom");
    EXPECT_EQ(errorOf([&] { feeParameters(EvmNetwork::linea, client); }).text(), "boom");
}

TEST_F(TransactionServiceTest, GasLimitHasATwentyPercentMarginExceptOnArbitrum)
{
    struct Case {
        EvmNetwork network;
        std::uint64_t estimate;
        std::uint64_t limit;
    };
    // The limit is the estimate times 1.2, rounded down: 21000 → 25200, 65001 → 78001.2 → 78001,
    // and 9 → 10.8 → 10. Arbitrum keeps the estimate as it is.
    for (const Case& c : {Case{EvmNetwork::ethereum, 21000, 25200}, Case{EvmNetwork::ethereum, 65001, 78001},
                          Case{EvmNetwork::bnb, 9, 10}, Case{EvmNetwork::arbitrum, 1'000'000, 1'000'000}}) {
        // Only the estimate changes between cases; every other answer comes from SetUp.
        node.result("eth_estimateGas", Hex::quantity(c.estimate));
        auto client = rpc();
        const auto t = prepare(Asset::native(), c.network, wallet, friendAddress, 1000, client, rich());
        EXPECT_EQ(t.gasLimit, c.limit) << c.estimate;
    }
}

TEST_F(TransactionServiceTest, NativeTransferIsPricedInOrder)
{
    auto client = rpc();
    // From SetUp's script: nonce 0x7, maxFee 2 × 10 gwei + 1 gwei tip = 21 gwei, and limit 21000 ×
    // 1.2 = 25200. There is no L1 fee, because ethereum has no oracle call.
    const auto t = prepare(Asset::native(), EvmNetwork::ethereum, wallet, friendAddress, 5 * gwei, client, rich());
    EXPECT_EQ(t.txDestination, friendAddress);
    EXPECT_EQ(t.txValue, 5 * gwei);
    EXPECT_TRUE(t.calldata.empty());
    EXPECT_EQ(t.nonce, 7);
    EXPECT_EQ(t.maxPriorityFeePerGas, gwei);
    EXPECT_EQ(t.maxFeePerGas, 21 * gwei);
    EXPECT_EQ(t.gasLimit, 25200);
    EXPECT_EQ(t.l1DataFee, 0);
    // 25200 × 21 gwei = 529'200 gwei, which is the 0.0005292 ETH that shows up again in the
    // balance tests.
    EXPECT_EQ(t.maxGasCostWei(), 25200 * 21 * gwei);
    // Nonce first, then the fee reads, then the estimate; any change to this order fails the test.
    EXPECT_EQ(node.methods(), (std::vector<std::string>{"eth_getTransactionCount", "eth_getBlockByNumber",
                                                        "eth_maxPriorityFeePerGas", "eth_estimateGas"}));
    // The nonce is read at the pending block tag, so this wallet's transactions already waiting in
    // the pool are counted.
    EXPECT_EQ(node.paramsOf("eth_getTransactionCount")[0], Json::array({wallet, "pending"}));
    // A native estimate carries the value and no data field.
    EXPECT_EQ(node.paramsOf("eth_estimateGas")[0],
              Json::array({{{"from", wallet}, {"to", friendAddress}, {"value", Hex::quantity(5 * gwei)}}}));
}

TEST_F(TransactionServiceTest, TokenTransferCallsTheContract)
{
    auto client = rpc();
    // The USDC balance of 5'000'000 base units covers the 1'500'000 sent.
    const Balances balances{rich().ethWei, {{"USDC", 5'000'000}}};
    const auto t =
        prepare(Asset::token(Token::usdc()), EvmNetwork::ethereum, wallet, friendAddress, 1'500'000, client, balances);
    // A token send goes to the token contract and carries no value of its own. The recipient and
    // the amount travel in the calldata, which ends with 1'500'000 (0x16e360) as a 32-byte word.
    EXPECT_EQ(t.txDestination, "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48");
    EXPECT_EQ(t.txValue, 0);
    EXPECT_EQ(Hex::string(t.calldata), "0xa9059cbb000000000000000000000000d8da6bf26964af9d7eed9e03e53415d37aa96045"
                                       "000000000000000000000000000000000000000000000000000000000016e360");
    // The estimate is asked for the contract call itself: the calldata as data, and no value
    // field.
    const auto estimate = node.paramsOf("eth_estimateGas")[0][0];
    EXPECT_FALSE(estimate.contains("value"));
    EXPECT_EQ(estimate["data"], Hex::string(t.calldata));
}

TEST_F(TransactionServiceTest, RefusalsBeforeAnyRequest)
{
    auto client = rpc();
    // The balances are tiny, so the balance cases trip before any fee is known.
    const Balances balances{BigUInt(1000), {{"USDC", 10}}};
    struct Case {
        std::string name;
        Asset asset;
        EvmNetwork network;
        std::string recipient;
        BigUInt amount;
        std::string message;
    };
    // Every case must fail locally, as the request count afterwards confirms. The native-balance
    // case reports the same message as the token case. 2^256 cannot fit in one 32-byte word, so
    // the DAI amount is refused before any encoding.
    const std::vector<Case> cases{
        {"bad recipient", Asset::native(), EvmNetwork::ethereum, "0x123", 1, "This is not a valid Ethereum address."},
        {"wrong checksum", Asset::native(), EvmNetwork::ethereum, "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96046", 1,
         "This is not a valid Ethereum address."},
        {"no contract", Asset::token(Token::usdc()), EvmNetwork::gnosis, friendAddress, 1,
         "USDC is not deployed on Gnosis."},
        {"token balance", Asset::token(Token::usdc()), EvmNetwork::ethereum, friendAddress, 11,
         "Amount exceeds your token balance."},
        {"native balance", Asset::native(), EvmNetwork::ethereum, friendAddress, 1001,
         "Amount exceeds your token balance."},
        {"too large for a word", Asset::token(Token::dai()), EvmNetwork::ethereum, friendAddress, BigUInt(1) << 256,
         "The amount is too large to send."},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(
            errorOf([&] { prepare(c.asset, c.network, wallet, c.recipient, c.amount, client, balances); }).what(),
            c.message.c_str())
            << c.name;
    }
    // Every refusal comes before the nonce request or any fee request.
    EXPECT_EQ(server.receivedCount(), 0u);
    // An all-lower-case recipient is accepted.
    EXPECT_NO_THROW(prepare(Asset::native(), EvmNetwork::ethereum, wallet, "0xd8da6bf26964af9d7eed9e03e53415d37aa96045",
                            1, client, rich()));
}

TEST_F(TransactionServiceTest, WholeBalanceLeavesNothingForGas)
{
    auto client = rpc();
    // 1 ETH in wei, sent in full with nothing left over.
    const BigUInt balance = bigint::pow10(18);
    const auto error = errorOf([&] {
        prepare(Asset::native(), EvmNetwork::ethereum, wallet, friendAddress, balance, client, {balance, {}});
    });
    EXPECT_EQ(error.kind(), WalletError::Kind::insufficientETHForGas);
    // need 1 ETH + 25200 * 21 gwei = 1.0005292 ETH
    EXPECT_EQ(error.text(), "1.0005292");
    // Both amounts are written in whole ETH, without trailing zeros.
    EXPECT_EQ(error.haveCoins(), "1");

    // A token send with no native coin needs exactly the maximum gas cost.
    const auto tokenError = errorOf([&] {
        // The token balance is unknown (empty map) and the native balance is zero, so the whole
        // maximum gas cost is missing.
        prepare(Asset::token(Token::usdc()), EvmNetwork::ethereum, wallet, friendAddress, 1, client, {0, {}});
    });
    EXPECT_EQ(tokenError.text(), "0.0005292");
    EXPECT_EQ(tokenError.haveCoins(), "0");
}

TEST_F(TransactionServiceTest, UnknownTokenBalanceGoesToTheNetworkAndTheEstimateMayRefuse)
{
    // rich() holds no USDC entry, so the balance check is left to the network, and the estimate's
    // revert text becomes the error text unchanged.
    node.error("eth_estimateGas", 3, "execution reverted: ERC20: transfer amount exceeds balance");
    auto client = rpc();
    EXPECT_EQ(errorOf([&] {
                  prepare(Asset::token(Token::usdc()), EvmNetwork::ethereum, wallet, friendAddress, 1, client, rich());
              }).text(),
              "execution reverted: ERC20: transfer amount exceeds balance");
}

TEST_F(TransactionServiceTest, L1DataFeeComesFromTheOracleOnOpStack)
{
    // 0x5af3107a4000 is 100'000'000'000'000 wei, as the next check asserts.
    node.on("eth_call",
            [](const FakeHttpServer::Request& r, const Json&) { return testing::rpcResult(r, "0x5af3107a4000"); });
    auto client = rpc();
    const auto t = prepare(Asset::native(), EvmNetwork::baseSepolia, wallet, friendAddress, 1000, client, rich());
    EXPECT_EQ(t.l1DataFee, BigUInt(100'000'000'000'000ull));
    // The L1 fee is added on top of gasLimit × maxFeePerGas rather than folded into the price per
    // gas.
    EXPECT_EQ(t.maxGasCostWei(), t.gasLimit * t.maxFeePerGas + 100'000'000'000'000ull);

    const auto call = node.paramsOf("eth_call").at(0);
    EXPECT_EQ(call[0]["to"], "0x420000000000000000000000000000000000000F");
    EXPECT_EQ(call[1], "latest");
    // The oracle receives the unsigned signing payload of this same transaction, encoded as a
    // single bytes argument.
    const Bytes payload = transaction(t).signingPayload();
    EXPECT_EQ(call[0]["data"], Hex::string(l1FeeCallData(payload)));
    const Bytes data = *Hex::data(call[0]["data"].get<std::string>());
    // The layout checked is a 4-byte selector, an offset word of 32, a length word, and then the
    // payload from byte 68, padded so the total is 4 plus whole words.
    EXPECT_EQ(Hex::bare(ByteView(data).first(4)), "49948e0e");
    EXPECT_EQ(bigint::fromBigEndian(ByteView(data).subspan(4, 32)), 32);
    EXPECT_EQ(bigint::fromBigEndian(ByteView(data).subspan(36, 32)), payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), data.begin() + 68));
    EXPECT_EQ(data.size() % 32, 4u);
}

TEST_F(TransactionServiceTest, L1DataFeeIsZeroWhenTheOracleFailsOrAnswersNonsense)
{
    // Neither an unparsable quantity nor a null result is an error; both give a zero L1 fee on
    // scroll.
    for (const Json& answer : {Json("0xnope"), Json(nullptr)}) {
        node.result("eth_call", answer);
        auto client = rpc();
        EXPECT_EQ(prepare(Asset::native(), EvmNetwork::scroll, wallet, friendAddress, 1, client, rich()).l1DataFee, 0);
    }
    // An RPC error from the oracle also gives zero, here on optimism.
    node.error("eth_call", -32000, "oracle down");
    auto client = rpc();
    const auto t = prepare(Asset::native(), EvmNetwork::optimism, wallet, friendAddress, 1, client, rich());
    EXPECT_EQ(t.l1DataFee, 0);
    // Networks without an oracle never ask.
    server.clearLog();
    // The client is reused; ethereum has no oracle, so no eth_call may appear after the log is
    // cleared.
    prepare(Asset::native(), EvmNetwork::ethereum, wallet, friendAddress, 1, client, rich());
    EXPECT_TRUE(node.paramsOf("eth_call").empty());
}

TEST_F(TransactionServiceTest, L1FeeInTheFinalCheck)
{
    node.result("eth_call", "0x5af3107a4000"); // 0.0001
    auto client = rpc();
    const auto error = errorOf([&] {
        // The amount is 0 and the balance equals the L1 fee exactly. The total needed is 0.0005292
        // for execution gas plus 0.0001 for the L1 fee, 0.0006292, so the balance covers the L1
        // fee alone but not the sum.
        prepare(Asset::native(), EvmNetwork::baseMainnet, wallet, friendAddress, 0, client,
                {BigUInt(100'000'000'000'000ull), {}});
    });
    EXPECT_EQ(error.kind(), WalletError::Kind::insufficientETHForGas);
    EXPECT_EQ(error.text(), "0.0006292");
}

TEST_F(TransactionServiceTest, L1FeeCallDataIsPaddedToWords)
{
    // 110 bytes round up to 128, 64 bytes stay 64, and an empty payload keeps only the selector,
    // offset and zero-length words.
    EXPECT_EQ(l1FeeCallData(Bytes(110, 1)).size(), 4u + 32 + 32 + 128);
    EXPECT_EQ(l1FeeCallData(Bytes(64, 1)).size(), 4u + 32 + 32 + 64);
    EXPECT_EQ(l1FeeCallData({}).size(), 4u + 32 + 32);
}

class SendTest : public TransactionServiceTest {
protected:
    // Prepares the default Ethereum native transfer of 12345 wei, then clears the log so each test
    // sees only send's requests.
    PreparedTransfer prepared()
    {
        auto client = rpc();
        auto t = prepare(Asset::native(), EvmNetwork::ethereum, wallet, friendAddress, 12345, client, rich());
        server.clearLog();
        return t;
    }
    std::string expectedHash(const PreparedTransfer& t)
    {
        // Signs separately with the same key, so whatever hash send returns is checked against the
        // transaction's own.
        return Hex::string(eth::sign(transaction(t), testing::evmTestKey()).hash);
    }
};

TEST_F(SendTest, SignsWhatWasConfirmedAndBroadcastsIt)
{
    const auto t = prepared();
    node.takeBroadcasts();
    auto client = rpc();
    // takeBroadcasts answers with keccak256 of the raw bytes, which must equal the signed
    // transaction's hash.
    const std::string hash = send(t, testing::evmTestKey(), client);
    EXPECT_EQ(hash, expectedHash(t));
    EXPECT_EQ(node.methods(), (std::vector<std::string>{"eth_sendRawTransaction"})); // nothing re-read
    const std::string raw = node.paramsOf("eth_sendRawTransaction")[0][0];
    // The 0x02 prefix is the typed-transaction byte for a fee-market transaction.
    EXPECT_EQ(raw.substr(0, 4), "0x02");
    EXPECT_EQ(raw, Hex::string(eth::sign(transaction(t), testing::evmTestKey()).encoding));
    // The same transfer and key give the same bytes again.
    send(t, testing::evmTestKey(), client);
    EXPECT_EQ(node.paramsOf("eth_sendRawTransaction")[1][0], raw);
    // The fields are exactly the confirmed ones.
    const auto fields = eth::rlp::decode(ByteView(*Hex::data(raw)).subspan(1)).items();
    // Field 0 is the chain id, which is 1 for ethereum. The destination at index 5 is not compared
    // here.
    EXPECT_EQ(bigint::fromBigEndian(fields[0].bytes()), 1);
    EXPECT_EQ(bigint::fromBigEndian(fields[1].bytes()), t.nonce);
    EXPECT_EQ(bigint::fromBigEndian(fields[2].bytes()), t.maxPriorityFeePerGas);
    EXPECT_EQ(bigint::fromBigEndian(fields[3].bytes()), t.maxFeePerGas);
    EXPECT_EQ(bigint::fromBigEndian(fields[4].bytes()), t.gasLimit);
    EXPECT_EQ(bigint::fromBigEndian(fields[6].bytes()), 12345);
}

TEST_F(SendTest, TheRecordedHashIsAlwaysTheTransactionsOwn)
{
    // A broadcast result equal to the hash, ignoring case and the 0x prefix, is accepted without a
    // look-up; any other result leads to a look-up by the locally computed hash.
    const auto t = prepared();
    const std::string hash = expectedHash(t);
    // A broadcast result that is not this transaction's hash is no verdict: it is looked up.
    struct Case {
        std::string name;
        Json result;
        bool lookedUp;
    };
    const std::vector<Case> cases{
        {"ours", hash, false},
        {"ours in capitals", inCapitals(hash), false},
        {"ours without 0x", hash.substr(2), false},
        {"another transaction's", "0x" + std::string(64, 'e'), true},
        {"empty", "", true},
        {"only 0x", "0x", true},
        {"not a string", 5, true},
        {"null", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node.result("eth_sendRawTransaction", c.result);
        node.result("eth_getTransactionByHash", Json{{"hash", hash}});
        server.clearLog();
        auto client = rpc();
        // In every case the hash returned is the locally computed one, never the string the node
        // sent back.
        EXPECT_EQ(send(t, testing::evmTestKey(), client), hash);
        EXPECT_EQ(node.paramsOf("eth_getTransactionByHash").size(), c.lookedUp ? 1u : 0u);
        if (!c.lookedUp) continue;
        // Not found: it may still go through, under its own hash alone.
        node.result("eth_getTransactionByHash", nullptr);
        try {
            send(t, testing::evmTestKey(), client);
            ADD_FAILURE() << "settled";
        } catch (const SendOutcomeUnknown& unknown) {
            EXPECT_EQ(unknown.identifier(), hash);
        }
    }
}

TEST_F(SendTest, BadKeyOrDestination)
{
    auto t = prepared();
    auto client = rpc();
    // Both malformed keys fail at signing with the same message.
    EXPECT_STREQ(errorOf([&] { send(t, Bytes(32, 0), client); }).what(), "The transaction could not be signed.");
    EXPECT_STREQ(errorOf([&] { send(t, Bytes(5, 1), client); }).what(), "The transaction could not be signed.");
    // A destination that is not hex fails before any request is made, as the log check below
    // shows.
    t.txDestination = "0xnothex";
    EXPECT_STREQ(errorOf([&] { send(t, testing::evmTestKey(), client); }).what(), "Bad destination address.");
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(SendTest, AHostileFeeTooWideForTheTransactionCannotBeSigned)
{
    auto t = prepared();
    // 2^300 does not fit the fee field, so signing refuses before any broadcast.
    t.maxFeePerGas = BigUInt(1) << 300;
    auto client = rpc();
    EXPECT_STREQ(errorOf([&] { send(t, testing::evmTestKey(), client); }).what(),
                 "The transaction could not be signed.");
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(SendTest, AnswerLostThenAlreadyKnownIsASuccess)
{
    const auto t = prepared();
    // The first attempt reaches the node but its answer never comes back.
    server.enqueue("POST", "/rpc", {.status = 200, .body = "{}", .closeConnection = true});
    node.error("eth_sendRawTransaction", -32000, "already known");
    node.result("eth_getTransactionByHash", Json{{"hash", expectedHash(t)}});
    auto client = rpc();
    EXPECT_EQ(send(t, testing::evmTestKey(), client), expectedHash(t));
    // The client retries the broadcast after the lost answer, and "already known" then leads to a
    // look-up that finds the hash.
    EXPECT_EQ(node.methods(), (std::vector<std::string>{"eth_sendRawTransaction", "eth_sendRawTransaction",
                                                        "eth_getTransactionByHash"}));
}

TEST_F(SendTest, OnlyTheNodesOwnAlreadyKnownAnswersNameThisTransaction)
{
    const auto t = prepared();
    const std::string hash = expectedHash(t);
    struct Case {
        std::string message;
        bool alreadyKnown; // this very transaction: never a refusal
    };
    // Differences in case and spacing, a leading code prefix, and CamelCase or upper-case forms
    // all still count as already known. Phrases that merely contain the words do not count, and
    // neither does a known-transaction message that names another hash or no hash.
    const Case cases[] = {
        {"already known", true}, // geth, reth, Nethermind
        {"Already Known", true},
        {" already known\n", true},
        {"ALREADY_EXISTS: already known", true},               // Erigon
        {"AlreadyKnown", true},                                // older Nethermind
        {"AlreadyKnown: transaction is already known.", true}, // older Nethermind
        {"Known transaction", true},                           // Besu
        {"TRANSACTION_ALREADY_KNOWN", true},
        {"transaction already imported", true},         // anvil
        {"known transaction: " + hash.substr(2), true}, // older geth names the hash
        {"known transaction: " + hash, true},
        // Alike in words, but other refusals.
        {"unknown transaction type", false},
        {"account already exists", false},
        {"tx already exists in cache", false},
        {"transaction type not supported", false},
        {"already known transaction type", false},
        {"replacement transaction underpriced", false},
        {"not already known", false},
        {"known transaction: 0x" + std::string(64, '1'), false}, // another transaction
        {"known transaction: ", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        node.error("eth_sendRawTransaction", -32000, c.message);
        node.result("eth_getTransactionByHash", nullptr);
        server.clearLog();
        auto client = rpc();
        // Already known still needs confirmation: a null look-up leaves the outcome unknown after
        // exactly one look-up of this hash, and a look-up that finds it then returns the hash.
        if (c.alreadyKnown) {
            // Looked up to confirm: found, it is sent; not found, it may still go through.
            EXPECT_THROW(send(t, testing::evmTestKey(), client), SendOutcomeUnknown);
            EXPECT_EQ(node.paramsOf("eth_getTransactionByHash"), std::vector<Json>{Json::array({hash})});
            node.result("eth_getTransactionByHash", Json{{"hash", hash}});
            EXPECT_EQ(send(t, testing::evmTestKey(), client), hash);
            continue;
        }
        // A refusal with one endpoint asked stands, unlooked.
        EXPECT_EQ(errorOf([&] { send(t, testing::evmTestKey(), client); }).text(), c.message);
        // Only the broadcast was made; no look-up followed the refusal.
        EXPECT_EQ(node.methods(), (std::vector<std::string>{"eth_sendRawTransaction"}));
    }
}

TEST_F(SendTest, ARefusalAfterAnEndpointThatMayHoldTheTransactionSettlesItOnlyWhereNoNodeCanTakeIt)
{
    const auto t = prepared();
    const std::string hash = expectedHash(t);
    // The first endpoint takes the transaction but its answers are lost; the second refuses it
    // as a pool does one it cannot hold beside the first.
    ScriptedNode second{server, "/second"};
    // Every broadcast to the first endpoint is answered by closing the connection, so that
    // endpoint may hold the transaction without saying so.
    node.on("eth_sendRawTransaction", [](const FakeHttpServer::Request&, const Json&) {
        return FakeHttpServer::Reply{.status = 200, .body = "{}", .closeConnection = true};
    });
    second.result("eth_getTransactionByHash", nullptr);
    struct Case {
        std::string refusal;
        bool ruledOut; // a verdict on the bytes themselves: no node can take them, the first neither
    };
    // Refusals marked true fail with "Network error: " and the text, and no look-up is made. The
    // others lead to a look-up on the second endpoint, which finds nothing, so the outcome is
    // unknown.
    const Case cases[] = {
        {"intrinsic gas too low: gas 21000, minimum needed 53000", true}, // geth, reth, Erigon
        {"Intrinsic gas too low", true},
        {"transaction gas is 21000: intrinsic gas too low", true},
        {"exceeds block gas limit", true},
        {"transaction gas is 60000000: exceeds block gas limit", true},
        {"insufficient gas for floor data gas cost: gas 21000, minimum needed 25000", true},
        // Fees, funds, nonce, pool room and the sender are each node's to judge.
        {"transaction underpriced", false},
        {"insufficient funds for gas * price + value", false},
        {"max fee per gas less than block base fee", false},
        {"nonce too high", false},
        {"txpool is full", false},
        {"oversized data", false},
        {"invalid sender", false},
        {"transaction type not supported", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        second.error("eth_sendRawTransaction", -32000, c.refusal);
        server.clearLog();
        // The first endpoint is tried first, so the second endpoint's refusal is the last answer.
        EvmRpcClient client({node.url(), second.url()}, defaultHttpClient(), clock);
        if (c.ruledOut) {
            EXPECT_STREQ(errorOf([&] { send(t, testing::evmTestKey(), client); }).what(),
                         ("Network error: " + c.refusal).c_str());
            EXPECT_TRUE(second.paramsOf("eth_getTransactionByHash").empty());
            continue;
        }
        try {
            send(t, testing::evmTestKey(), client);
            ADD_FAILURE() << "settled";
        } catch (const SendOutcomeUnknown& unknown) {
            EXPECT_EQ(unknown.identifier(), hash);
        }
    }
    // Found on the network, it was sent.
    second.error("eth_sendRawTransaction", -32000, "transaction underpriced");
    // With the look-up finding the hash, a refusal about pool state after a lost answer resolves
    // to success.
    second.result("eth_getTransactionByHash", Json{{"hash", hash}});
    EvmRpcClient client({node.url(), second.url()}, defaultHttpClient(), clock);
    EXPECT_EQ(send(t, testing::evmTestKey(), client), hash);
}

// An endpoint that says its node did not answer in time gives no verdict: the node may hold
// the transaction, so it is looked up; a refusal from the same single endpoint is a failure.
TEST_F(SendTest, AnEndpointsTimeOutIsNoVerdict)
{
    const auto t = prepared();
    const std::string hash = expectedHash(t);
    for (const char* words : {"request timed out", "upstream request timeout", "context deadline exceeded"}) {
        SCOPED_TRACE(words);
        // -32002 with timeout wording is no refusal, so the look-up decides: null gives an unknown
        // outcome, and a found transaction gives its hash.
        node.error("eth_sendRawTransaction", -32002, words);
        node.result("eth_getTransactionByHash", nullptr);
        EvmRpcClient client({node.url()}, defaultHttpClient(), clock);
        try {
            send(t, testing::evmTestKey(), client);
            ADD_FAILURE() << "settled";
        } catch (const SendOutcomeUnknown& unknown) {
            EXPECT_EQ(unknown.identifier(), hash);
        }
        node.result("eth_getTransactionByHash", Json{{"hash", hash}});
        EXPECT_EQ(send(t, testing::evmTestKey(), client), hash);
    }
    // A refusal from the same single endpoint, with no earlier answer lost, fails outright.
    node.error("eth_sendRawTransaction", -32000, "transaction underpriced");
    EvmRpcClient client({node.url()}, defaultHttpClient(), clock);
    EXPECT_STREQ(errorOf([&] { send(t, testing::evmTestKey(), client); }).what(),
                 "Network error: transaction underpriced");
}

TEST_F(SendTest, NonceTooLowCountsOnlyWhenTheNetworkHoldsThisTransaction)
{
    const auto t = prepared();
    const std::string hash = expectedHash(t);
    node.error("eth_sendRawTransaction", -32000, "nonce too low: next nonce 8, tx nonce 7");
    // The look-up answers only for this transaction's hash; any other parameter gets null.
    node.on("eth_getTransactionByHash", [hash](const FakeHttpServer::Request& r, const Json& params) {
        return testing::rpcResult(r, params[0] == hash ? Json{{"hash", hash}, {"blockNumber", "0x10"}} : Json(nullptr));
    });
    auto client = rpc();
    EXPECT_EQ(send(t, testing::evmTestKey(), client), hash);
    EXPECT_EQ(node.paramsOf("eth_getTransactionByHash")[0], Json::array({hash}));

    // Another transaction used the nonce: the send failed, after one more look 3 s later.
    server.clearLog();
    node.result("eth_getTransactionByHash", nullptr);
    // Counting the sleeps from here isolates the single delay of this send.
    const auto sleepsBefore = clock->sleeps().size();
    EXPECT_EQ(errorOf([&] { send(t, testing::evmTestKey(), client); }).text(),
              "nonce too low: next nonce 8, tx nonce 7");
    // Two look-ups with one 3 s sleep between them; the refusal stands only after the second
    // look-up also finds nothing.
    EXPECT_EQ(node.paramsOf("eth_getTransactionByHash").size(), 2u);
    ASSERT_EQ(clock->sleeps().size(), sleepsBefore + 1);
    EXPECT_EQ(clock->sleeps().back(), std::chrono::steady_clock::duration(3s));
}

TEST_F(SendTest, ALookUpAnswerAboutAnotherTransactionIsNoAnswer)
{
    const auto t = prepared();
    const std::string hash = expectedHash(t);
    node.error("eth_sendRawTransaction", -32000, "nonce too low: next nonce 8, tx nonce 7");
    // After the nonce's refusal, only a look-up that answers about this very transaction settles it.
    enum class End { sent, failed, unknown };
    struct Case {
        std::string name;
        Json lookUp;
        End end;
    };
    // Hashes match regardless of case. Null means not found, so the nonce refusal stands. An
    // answer that names another hash, has no non-empty string hash, or is a bare string or an
    // array is treated as no answer, so the outcome is unknown.
    const std::vector<Case> cases{
        {"this one", Json{{"hash", hash}}, End::sent},
        {"this one in capitals", Json{{"hash", inCapitals(hash)}}, End::sent},
        {"null", nullptr, End::failed},
        {"another transaction", Json{{"hash", "0x" + std::string(64, '1')}, {"blockNumber", "0x10"}}, End::unknown},
        {"an empty hash", Json{{"hash", ""}}, End::unknown},
        {"no hash", Json{{"blockNumber", "0x10"}}, End::unknown},
        {"a hash that is no text", Json{{"hash", 7}}, End::unknown},
        {"an empty object", Json::object(), End::unknown},
        {"a string", hash, End::unknown},
        {"an array", Json::array({Json{{"hash", hash}}}), End::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node.result("eth_getTransactionByHash", c.lookUp);
        auto client = rpc();
        switch (c.end) {
        case End::sent: EXPECT_EQ(send(t, testing::evmTestKey(), client), hash); break;
        case End::failed:
            EXPECT_EQ(errorOf([&] { send(t, testing::evmTestKey(), client); }).text(),
                      "nonce too low: next nonce 8, tx nonce 7");
            break;
        case End::unknown:
            try {
                send(t, testing::evmTestKey(), client);
                ADD_FAILURE() << "settled";
            } catch (const SendOutcomeUnknown& unknown) {
                // The message names the hash so it can be checked before sending again.
                EXPECT_EQ(unknown.identifier(), hash);
                EXPECT_EQ(
                    unknown.what(),
                    "A server said it already holds this send or one in its place, but the look-up could not find it "
                    "yet, and it may still go through. Check transaction "
                        + hash + " on the explorer before sending again.");
            }
            break;
        }
    }
}

TEST_F(SendTest, UnreachableBroadcastButTheNetworkHasItIsASuccess)
{
    const auto t = prepared();
    const std::string hash = expectedHash(t);
    // A 502 from the endpoint is not a refusal; the look-up finding the hash makes the send a
    // success.
    node.on("eth_sendRawTransaction",
            [](const FakeHttpServer::Request&, const Json&) { return FakeHttpServer::Reply{.status = 502}; });
    node.result("eth_getTransactionByHash", Json{{"hash", hash}});
    auto client = rpc();
    EXPECT_EQ(send(t, testing::evmTestKey(), client), hash);
}

TEST_F(SendTest, RefusedBroadcastFailsWithTheNodesMessage)
{
    const auto t = prepared();
    node.error("eth_sendRawTransaction", -32000, "insufficient funds for gas * price + value");
    node.result("eth_getTransactionByHash", nullptr);
    auto client = rpc();
    // A plain refusal from the only endpoint fails with "Network error: " followed by the node's
    // text.
    EXPECT_STREQ(errorOf([&] { send(t, testing::evmTestKey(), client); }).what(),
                 "Network error: insufficient funds for gas * price + value");
    // An answer that is not the hash the method returns says nothing either way.
    node.result("eth_sendRawTransaction", 5);
    // 5 is not a hash string, and the null look-up then leaves the outcome unknown.
    EXPECT_THROW(send(t, testing::evmTestKey(), client), SendOutcomeUnknown);
}

TEST_F(SendTest, ABroadcastThatMayHaveArrivedIsLookedUpAndOtherwiseItsOutcomeIsUnknown)
{
    const auto t = prepared();
    const std::string hash = expectedHash(t);
    // The custom endpoint first; the built-in one after it refuses every connection and has the
    // last word of the broadcast.
    const std::string closed = "http://127.0.0.1:9";
    testing::Gate held;
    held.hold();
    enum class Lookup { found, notFound, noAnswer };
    struct Case {
        std::string name;
        std::function<FakeHttpServer::Reply(const FakeHttpServer::Request&)> broadcast;
        Lookup lookup;
        bool sent;
        std::string opening = {}; // of the unknown outcome's message
    };
    const std::string lost = "No answer came back for this send, and it may still go through.";
    const std::string notKnown =
        "No answer came back for this send and the network does not know it yet, but it may still go through.";
    const std::string heldByServer =
        "A server said it already holds this send or one in its place, but the look-up could not find it yet, and it "
        "may still go through.";
    // Answers with a hash that is not this transaction's, after passing the gate.
    const auto held40s = [&held](const FakeHttpServer::Request& r) {
        held.pass();
        return testing::rpcResult(r, "0x" + std::string(64, 'e'));
    };
    const auto gateway = [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{.status = 504}; };
    const auto nonceUsed = [](const FakeHttpServer::Request&) {
        return testing::rpcError(-32000, "nonce too low: next nonce 8, tx nonce 7");
    };
    // A held broadcast that is then found is sent. If it is not found, the message is notKnown,
    // and if the look-up goes unanswered, it is lost. A 504 from the gateway behaves like a held
    // broadcast that is not found. "nonce too low" with an unanswered look-up gives heldByServer.
    const std::vector<Case> cases{
        {"held, found", held40s, Lookup::found, true},
        {"held, not found", held40s, Lookup::notFound, false, notKnown},
        {"held, look-up unanswered", held40s, Lookup::noAnswer, false, lost},
        {"gateway, not found", gateway, Lookup::notFound, false, notKnown},
        {"nonce used, look-up unanswered", nonceUsed, Lookup::noAnswer, false, heldByServer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node.on("eth_sendRawTransaction",
                [c](const FakeHttpServer::Request& r, const Json&) { return c.broadcast(r); });
        node.on("eth_getTransactionByHash", [c, hash](const FakeHttpServer::Request& r, const Json&) {
            // A 503 from the look-up counts as no answer, which is different from a null result
            // meaning not found.
            if (c.lookup == Lookup::noAnswer) return FakeHttpServer::Reply{.status = 503};
            return testing::rpcResult(r, c.lookup == Lookup::found ? Json{{"hash", hash}} : Json(nullptr));
        });
        // The 150 ms argument bounds each request, so a held broadcast ends as no answer instead
        // of stalling the case.
        EvmRpcClient client({node.url(), closed}, defaultHttpClient(), clock, 150ms);
        if (c.sent) {
            EXPECT_EQ(send(t, testing::evmTestKey(), client), hash);
            continue;
        }
        try {
            send(t, testing::evmTestKey(), client);
            ADD_FAILURE() << "sent";
        } catch (const SendOutcomeUnknown& unknown) {
            EXPECT_EQ(unknown.identifier(), hash);
            EXPECT_STREQ(unknown.what(),
                         (c.opening + " Check transaction " + hash + " on the explorer before sending again.").c_str());
        }
    }
    // Opened only after all cases have run, so no handler stays held beyond the loop.
    held.open();

    // No endpoint can have received it: the last failure stands, and nothing is looked up.
    server.clearLog();
    // Only the closed endpoint is listed: nothing can have arrived, so the connection failure is
    // an rpc error rather than an unknown outcome.
    EvmRpcClient unreachable({closed}, defaultHttpClient(), clock);
    EXPECT_EQ(errorOf([&] { send(t, testing::evmTestKey(), unreachable); }).kind(), WalletError::Kind::rpc);
}

TEST_F(TransactionServiceTest, WaitForReceiptFollowsTheTransaction)
{
    // A receipt with status 0x0 is reported as failed, and one with 0x1 as confirmed, even without
    // a block number.
    node.result("eth_getTransactionReceipt", Json{{"status", "0x0"}, {"blockNumber", "0x1"}});
    auto client = rpc();
    EXPECT_EQ(waitForReceipt("0xh", client, 3s, 300s), Confirmation::failed);
    node.result("eth_getTransactionReceipt", Json{{"status", "0x1"}});
    EXPECT_EQ(waitForReceipt("0xh", client, 3s, 300s), Confirmation::confirmed);
    // Both receipts arrive on the first poll, so no sleep is taken.
    EXPECT_TRUE(clock->sleeps().empty());
}

TEST_F(TransactionServiceTest, WaitForReceiptTimesOutOnTheInjectedClock)
{
    int calls = 0;
    // Answers null on every call except the second, which returns an error.
    node.on("eth_getTransactionReceipt", [&calls](const FakeHttpServer::Request& r, const Json&) {
        ++calls;
        if (calls == 2) return testing::rpcError(-32000, "flaky"); // a failure counts as no receipt
        return testing::rpcResult(r, nullptr);
    });
    auto client = rpc();
    EXPECT_EQ(waitForReceipt("0xh", client, 3s, 300s), Confirmation::timedOut);
    // 300 s divided by the 3 s interval gives 100 polls before the timeout.
    EXPECT_EQ(calls, 100);
    for (auto s : clock->sleeps()) EXPECT_EQ(s, std::chrono::steady_clock::duration(3s));

    server.clearLog();
    // A zero or negative timeout returns timedOut without making a single request.
    EXPECT_EQ(waitForReceipt("0xh", client, 3s, 0s), Confirmation::timedOut);
    EXPECT_EQ(waitForReceipt("0xh", client, 3s, -5s), Confirmation::timedOut);
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(TransactionServiceTest, WaitForReceiptEndsWhenCancelled)
{
    node.result("eth_getTransactionReceipt", nullptr);
    auto client = rpc();
    std::stop_source source;
    // Stop is requested before the call, so it returns timedOut without polling.
    source.request_stop();
    EXPECT_EQ(waitForReceipt("0xh", client, 3s, 300s, source.get_token()), Confirmation::timedOut);
    EXPECT_EQ(server.receivedCount(), 0u);
}

} // namespace
} // namespace tarnwell
