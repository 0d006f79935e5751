/*
 * Checks the Solana curve test and program-address search against a shared JSON fixture. isOnCurve
 * must give each fixture point's verdict, accept points that libsodium's stricter validation
 * rejects, and reject any input that is not 32 bytes long. The subgroup case shows why this
 * matters: its bump-255 candidate lies on the curve, so the address search has to move past it to
 * the fixture's bump. Further tests derive associated token accounts on two networks, check the
 * limits on seed length and seed count, and check the base58 form of the program IDs.
 */
#include "Chains/Solana/Curve25519.h"
#include "Chains/Solana/ProgramAddress.h"
#include "Chains/Solana/Programs.h"
#include "Chains/Solana/SolanaError.h"
#include "Utils/Hex.h"
#include "fakes/SolanaFixtures.h"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace tarnwell;
using tarnwell::testing::solanaFixtures;

namespace {

// Dereferences the parse result without a check, so fixture strings must be valid hex.
Bytes hexBytes(const std::string& text) { return *Hex::data(text); }

} // namespace

TEST(SolanaCurve, AgreesWithWeb3OnEveryFixturePoint)
{
    // Counts the fixture points marked as on the curve, so that the loop can also show the table
    // contains both kinds.
    int onCurve = 0;
    for (const auto& point : solanaFixtures()["points"]) {
        Bytes bytes = hexBytes(point["bytes"]);
        EXPECT_EQ(sol::isOnCurve(bytes), point["onCurve"].get<bool>()) << point["bytes"];
        // The bool adds as 0 or 1.
        onCurve += point["onCurve"].get<bool>();
    }
    // The table holds both verdicts.
    EXPECT_GT(onCurve, 5);
    EXPECT_LT(onCurve, 45);
}

TEST(SolanaCurve, PointsOutsideThePrimeOrderSubgroupAreOnTheCurve)
{
    // libsodium must be initialised before crypto_core_ed25519_is_valid_point. A negative return
    // means it failed to start.
    ASSERT_GE(sodium_init(), 0);
    // This is the candidate from the subgroup case below, the one that uses bump 255. It is on the
    // curve but not in the prime-order subgroup.
    Bytes candidate = hexBytes(solanaFixtures()["subgroupCase"]["candidate255"]);
    EXPECT_TRUE(sol::isOnCurve(candidate));
    // libsodium's validation says no here, which is why it is not the test for addresses.
    EXPECT_EQ(crypto_core_ed25519_is_valid_point(candidate.data()), 0);

    // 32 bytes with only byte 0 set to 1 encode y = 1 with the sign bit clear, which is the
    // neutral point.
    Bytes identity(32, 0);
    identity[0] = 1; // small order: on the curve all the same
    EXPECT_TRUE(sol::isOnCurve(identity));
    // libsodium rejects small-order points, so it would say this is not a point while isOnCurve
    // says it is.
    EXPECT_EQ(crypto_core_ed25519_is_valid_point(identity.data()), 0);
}

TEST(SolanaCurve, WrongLengthsAreNotPoints)
{
    // Only exactly 32 bytes can be a point. 31 bytes, 33 bytes and empty input are all refused
    // whatever they contain.
    EXPECT_FALSE(sol::isOnCurve(Bytes(31, 0)));
    EXPECT_FALSE(sol::isOnCurve(Bytes(33, 0)));
    EXPECT_FALSE(sol::isOnCurve(Bytes{}));
}

TEST(SolanaProgramAddress, SkipsAFirstCandidateOutsideTheSubgroup)
{
    const auto& c = solanaFixtures()["subgroupCase"];
    auto wallet = sol::PublicKey::fromBase58(c["wallet"].get<std::string>());
    auto mint = sol::PublicKey::fromBase58(c["mint"].get<std::string>());
    ASSERT_TRUE(wallet && mint);
    // Bump 255 is passed as a one-byte last seed, the same place the search puts its bump.
    std::uint8_t bump255 = 255;
    // The address hashed from this seed set is the on-curve candidate above, so no program address
    // is returned.
    EXPECT_FALSE(sol::createProgramAddress(
        {wallet->view(), sol::programs::tokenProgram.view(), mint->view(), ByteView(&bump255, 1)},
        sol::programs::associatedTokenProgram));
    // The same three seeds without a bump. Since 255 is refused above, the bump this search
    // returns must be a lower one.
    sol::ProgramAddress found = sol::findProgramAddress(
        {wallet->view(), sol::programs::tokenProgram.view(), mint->view()}, sol::programs::associatedTokenProgram);
    EXPECT_EQ(found.address.toBase58(), c["address"].get<std::string>());
    EXPECT_EQ(found.bump, c["bump"].get<int>());
    // associatedTokenAddress uses the same wallet, token program and mint seeds, so it must reach
    // the address the search found.
    EXPECT_EQ(sol::associatedTokenAddress(*wallet, *mint, sol::programs::tokenProgram).toBase58(),
              c["address"].get<std::string>());
}

TEST(SolanaProgramAddress, TestPhraseTokenAccountsOnBothNetworks)
{
    auto owner = sol::PublicKey::fromBase58(solanaFixtures()["address"].get<std::string>());
    ASSERT_TRUE(owner);
    // Each network has its own mint in the fixture, so the same owner gets a different account and
    // bump on each.
    for (const char* network : {"mainnet", "devnet"}) {
        const auto& ata = solanaFixtures()["associatedTokenAccounts"][network];
        auto mint = sol::PublicKey::fromBase58(ata["mint"].get<std::string>());
        ASSERT_TRUE(mint);
        sol::ProgramAddress found = sol::findProgramAddress(
            {owner->view(), sol::programs::tokenProgram.view(), mint->view()}, sol::programs::associatedTokenProgram);
        EXPECT_EQ(found.address.toBase58(), ata["address"].get<std::string>()) << network;
        EXPECT_EQ(found.bump, ata["bump"].get<int>()) << network;
    }
}

TEST(SolanaProgramAddress, RefusesOverlongAndTooManySeeds)
{
    Bytes long33(33, 7), ok32(32, 7);
    // A seed of 33 bytes is one byte over the per-seed limit.
    EXPECT_THROW(sol::findProgramAddress({long33}, sol::programs::associatedTokenProgram), sol::SolanaError);
    std::vector<ByteView> sixteen(16, ByteView(ok32));
    // Sixteen caller seeds are refused while fifteen pass, since the search adds its bump as one
    // more seed.
    EXPECT_THROW(sol::findProgramAddress(sixteen, sol::programs::associatedTokenProgram), sol::SolanaError);
    std::vector<ByteView> fifteen(15, ByteView(ok32));
    EXPECT_NO_THROW(sol::findProgramAddress(fifteen, sol::programs::associatedTokenProgram));
}

TEST(SolanaProgramAddress, ProgramIdsSpellTheirBase58Names)
{
    EXPECT_EQ(sol::programs::systemProgram.toBase58(), "11111111111111111111111111111111");
    EXPECT_EQ(sol::programs::tokenProgram.toBase58(), "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA");
    EXPECT_EQ(sol::programs::associatedTokenProgram.toBase58(), "ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL");
}
