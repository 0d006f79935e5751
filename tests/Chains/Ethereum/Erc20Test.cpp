/*
 * Checks ERC-20 call data: a four-byte selector followed by each argument as a 32-byte word, with
 * the address left-padded in lowercase and the amount big-endian. For example, 1,000,000 becomes
 * f4240, and the whole call is 4 + 32 + 32 = 68 bytes. Short or non-hex addresses produce no data.
 */
#include "Chains/Ethereum/Erc20.h"

#include "Utils/Hex.h"

#include <gtest/gtest.h>

using namespace tarnwell;

TEST(Erc20, CallData)
{
    const auto balance = eth::erc20BalanceOfData("0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
    ASSERT_TRUE(balance);
    EXPECT_EQ(Hex::string(*balance), "0x70a082310000000000000000000000009858effd232b4033e47d90003d41ec34ecaeda94");
    const auto transfer = eth::erc20TransferData("0x9858EfFD232B4033E47d90003D41EC34EcaEda94", 1000000);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->size(), 68u);
    EXPECT_EQ(Hex::string(*transfer), "0xa9059cbb0000000000000000000000009858effd232b4033e47d90003d41ec34ecaeda94"
                                      "00000000000000000000000000000000000000000000000000000000000f4240");
    EXPECT_FALSE(eth::erc20BalanceOfData("0x1234"));
    EXPECT_FALSE(eth::erc20TransferData("0xzz58EfFD232B4033E47d90003D41EC34EcaEda94", 1));
}
