/*
 * Tests ChainAccount, which holds a network choice and an address for one chain. configure first
 * selects the network returned by its first callback, then passes that network to its second
 * callback to derive the address. switchNetwork hands the new choice to a store callback and keeps
 * the address, and requireAddress throws a WalletError carrying the given message until an address
 * exists.
 */
#include "Services/ChainAccount.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tarnwell {
namespace {

enum class Net { test, main };

TEST(ChainAccountTest, ConfigureSelectsTheStoredChoiceThenTakesTheAddressDerivedForIt)
{
    ChainAccount<Net> account(Net::test);
    EXPECT_FALSE(account.isConfigured());
    EXPECT_EQ(account.network(), Net::test);

    // Starts at test, so the check after configure proves that derive received main.
    Net seenByDerive = Net::test;
    account.configure([] { return Net::main; },
                      [&](Net network) {
                          seenByDerive = network;
                          return std::string("addr-main");
                      });
    EXPECT_EQ(seenByDerive, Net::main);
    EXPECT_TRUE(account.isConfigured());
    EXPECT_EQ(account.network(), Net::main);
    EXPECT_EQ(account.address(), "addr-main");
    EXPECT_EQ(account.snapshot(), std::make_pair(std::optional<std::string>("addr-main"), Net::main));
}

// A refused phrase: the stored network is selected by then, the address stays what it was.
TEST(ChainAccountTest, AFailedDerivationKeepsTheAddressAndPassesTheErrorOn)
{
    ChainAccount<Net> account(Net::test);
    account.configure([] { return Net::test; }, [](Net) { return std::string("first"); });
    // The network is already main when derive throws. Only the address update is skipped, and the
    // exception reaches the caller.
    EXPECT_THROW(
        account.configure([] { return Net::main; }, [](Net) -> std::string { throw std::runtime_error("refused"); }),
        std::runtime_error);
    EXPECT_EQ(account.network(), Net::main);
    EXPECT_EQ(account.address(), "first");
}

TEST(ChainAccountTest, SwitchStoresTheChoiceAndKeepsTheAddress)
{
    ChainAccount<Net> account(Net::test);
    account.configure([] { return Net::test; }, [](Net) { return std::string("addr"); });
    Net stored = Net::test;
    account.switchNetwork(Net::main, [&](Net to) { stored = to; });
    EXPECT_EQ(stored, Net::main);
    EXPECT_EQ(account.network(), Net::main);
    EXPECT_EQ(account.address(), "addr");
}

TEST(ChainAccountTest, RequireAddressNamesTheMissingSetUp)
{
    ChainAccount<Net> account(Net::test);
    try {
        // Before any configure, this throws WalletError with exactly the message given.
        account.requireAddress("Tron not configured.");
        FAIL() << "no error before configure";
    } catch (const WalletError& error) {
        EXPECT_STREQ(error.what(), "Tron not configured.");
    }
    account.configure([] { return Net::test; }, [](Net) { return std::string("T-addr"); });
    EXPECT_EQ(account.requireAddress("Tron not configured."), "T-addr");
}

} // namespace
} // namespace tarnwell
