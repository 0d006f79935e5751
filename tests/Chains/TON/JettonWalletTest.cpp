/*
 * Checks jetton wallet address derivation against jettons.json. The wallet code comes as a library
 * hash that Cell::library wraps in an exotic cell, whose hash must match the fixture's code hash.
 * stablecoinJettonWalletAddress must map each fixture owner, with the master address, to the
 * fixture's raw and bounceable forms.
 */
#include "Chains/TON/JettonWallet.h"
#include "Chains/TON/Address.h"
#include "Chains/TON/Cell.h"
#include "Chains/TON/TonOracle.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::ton;
using tarnwell::testing::ton::loadFixture;

namespace {

// Turns fixture hex into 32 bytes; bad hex or any other length records a failure and returns a
// zero-filled array so the test can go on.
std::array<std::uint8_t, 32> hash32(const std::string& hex)
{
    const auto bytes = Hex::data(hex);
    std::array<std::uint8_t, 32> out{};
    if (!bytes || bytes->size() != 32) {
        ADD_FAILURE() << "not a 32-byte hash: " << hex;
        return out;
    }
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

// Takes any accepted address text; on failure records a failure and returns a default Address.
Address raw(const std::string& text)
{
    const auto parsed = parseAddress(text);
    if (!parsed) {
        ADD_FAILURE() << "not an address: " << text;
        return {};
    }
    return parsed->address;
}

} // namespace

TEST(TonJettonWallet, LibraryCellHashesAsTheIndependentLibrary)
{
    const auto fixture = loadFixture("jettons.json");
    const CellRef library = Cell::library(hash32(fixture["walletCodeLibrary"]));
    EXPECT_TRUE(library->isExotic());
    // 264 bits is the 32-byte hash plus one byte; with no references the depth is 0.
    EXPECT_EQ(library->bitLength(), 264u);
    EXPECT_EQ(library->depth(), 0);
    EXPECT_EQ(Hex::bare(library->hash()), fixture["walletCodeHash"]);
}

TEST(TonJettonWallet, UsdtWalletsOfTheTestAccountAndAMainnetHolder)
{
    const auto fixture = loadFixture("jettons.json");
    const Address master = raw(fixture["master"]);
    const auto code = hash32(fixture["walletCodeLibrary"]);
    // Exactly two, since the check below reads entries 0 and 1.
    ASSERT_EQ(fixture["wallets"].size(), 2u);
    for (const auto& wallet : fixture["wallets"]) {
        const Address address = stablecoinJettonWalletAddress(raw(wallet["owner"]), master, code);
        EXPECT_EQ(address.toRaw(), wallet["raw"]);
        EXPECT_EQ(address.toUserFriendly(true, false), wallet["bounceable"]);
    }
    // The holder's wallet as the chain knows it.
    EXPECT_EQ(fixture["wallets"][1]["raw"].get<std::string>().substr(0, 10), "0:2626cf30");
    // Another owner, another wallet.
    EXPECT_NE(stablecoinJettonWalletAddress(raw(fixture["wallets"][0]["owner"]), master, code),
              stablecoinJettonWalletAddress(raw(fixture["wallets"][1]["owner"]), master, code));
}
