// Each fee model prices a native transfer that a real node accepts and mines, on a node
// started with that network's chain id.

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

class FeeModelNodeTest : public ::testing::TestWithParam<EvmNetwork> { };

TEST_P(FeeModelNodeTest, NativeTransferIsMined)
{
    if (const auto missing = AnvilNode::missing(); !missing.empty()) FAIL() << missing;
    const EvmNetwork network = GetParam();
    const auto& config = networkConfig(network);
    AnvilNode node(static_cast<std::uint64_t>(config.chainID));
    node.setBalance(testing::evmTestAddress, Hex::quantity(bigint::pow10(18)));
    if (const auto oracle = l1FeeOracle(network))
        node.setCode(*oracle, "0x" + testing::evmFixture("L1FeeOracleStub.hex"));

    EvmRpcClient rpc({node.url()}, defaultHttpClient(), std::make_shared<testing::FakeClock>());
    EXPECT_EQ(rpc.chainID(), config.chainID);
    const Balances balances = BalanceService::fetch(testing::evmTestAddress, network, rpc);
    EXPECT_EQ(balances.ethWei, bigint::pow10(18));

    const char* recipient = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";
    const auto t = prepare(Asset::native(), network, testing::evmTestAddress, recipient, 1000, rpc, balances);
    EXPECT_GE(t.maxFeePerGas, t.maxPriorityFeePerGas);
    EXPECT_EQ(t.gasLimit, config.feeModel == FeeModel::arbitrumInclusive ? 21000 : 25200);
    EXPECT_EQ(t.l1DataFee, l1FeeOracle(network) ? BigUInt(100'000'000'000'000ull) : BigUInt(0));

    const std::string hash = send(t, testing::evmTestKey(), rpc);
    // The node mines in its own time, so its receipt is waited for on the real clock: on the
    // fake one the whole budget is a hundred polls in a row.
    EvmRpcClient follower({node.url()}, defaultHttpClient(), systemClock());
    EXPECT_EQ(waitForReceipt(hash, follower, receiptPollInterval, receiptTimeout), Confirmation::confirmed);
    EXPECT_EQ(rpc.balance(recipient), 1000);
}

INSTANTIATE_TEST_SUITE_P(EveryFeeModel, FeeModelNodeTest,
                         ::testing::Values(EvmNetwork::ethereum, EvmNetwork::bnb, EvmNetwork::optimism,
                                           EvmNetwork::scroll, EvmNetwork::arbitrum, EvmNetwork::linea),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

} // namespace
} // namespace tarnwell
