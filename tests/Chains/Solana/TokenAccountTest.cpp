/*
 * Checks TokenAccount::decode on account data built by FakeSolanaRpc.tokenAccountData. It reads
 * the mint, owner and amount, then sets the optional delegate, native amount and state by writing
 * raw bytes at their offsets. It must refuse bad option tags, states other than initialised or
 * frozen, and data shorter than the full layout.
 */
#include "Chains/Solana/TokenAccount.h"
#include "fakes/FakeSolanaRpc.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using tarnwell::testing::FakeSolanaRpc;

TEST(SolanaTokenAccount, DecodesTheLayout)
{
    Bytes mint(32, 1), owner(32, 2);
    // All eight amount bytes differ, so reading them in the wrong order would give a different
    // number.
    auto data = FakeSolanaRpc::tokenAccountData(mint, owner, 0x0102030405060708ull);
    auto account = sol::TokenAccount::decode(data);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->mint, *sol::PublicKey::fromBytes(mint));
    EXPECT_EQ(account->owner, *sol::PublicKey::fromBytes(owner));
    EXPECT_EQ(account->amount, 0x0102030405060708ull);
    EXPECT_FALSE(account->delegate);
    EXPECT_EQ(account->state, sol::TokenAccount::State::initialized);
    EXPECT_FALSE(account->isNative);
    EXPECT_FALSE(account->closeAuthority);

    data[72] = 1; // delegate present
    // Bytes 76 to 107 are the delegate key that follows the 4-byte tag at 72.
    std::fill(data.begin() + 76, data.begin() + 108, 5);
    data[109] = 1; // wrapped SOL
    // Byte 113 is the lowest byte of the native amount after its tag at 109, so isNative reads
    // back as 0x10.
    data[113] = 0x10;
    data[108] = 2; // frozen
    account = sol::TokenAccount::decode(data);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->delegate, *sol::PublicKey::fromBytes(Bytes(32, 5)));
    EXPECT_EQ(account->isNative, 0x10u);
    EXPECT_EQ(account->state, sol::TokenAccount::State::frozen);
}

TEST(SolanaTokenAccount, RefusesDamagedData)
{
    auto good = FakeSolanaRpc::tokenAccountData(Bytes(32, 1), Bytes(32, 2), 5);
    struct Damage {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
    };
    // Each change is made to a fresh copy of good data. A state of 0 or 3 is refused, and an
    // option tag other than 0 or 1 is refused.
    for (const Damage& d : std::vector<Damage>{{"uninitialised", 108, 0},
                                               {"unknown state", 108, 3},
                                               {"delegate tag", 72, 2},
                                               {"native tag", 109, 7},
                                               {"close tag", 129, 9}}) {
        auto data = good;
        data[d.offset] = d.value;
        EXPECT_FALSE(sol::TokenAccount::decode(data)) << d.what;
    }
    // 164 bytes is one short of the full layout, so decode must refuse it.
    EXPECT_FALSE(sol::TokenAccount::decode(ByteView(good).first(164)));
    EXPECT_FALSE(sol::TokenAccount::decode(Bytes{}));
}
