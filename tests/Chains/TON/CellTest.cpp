/*
 * Tests how TON cells are built, read and hashed, and how bags of cells are serialized and parsed.
 * samples() builds a fixed set of trees: the empty cell, bit counts around a byte boundary, a full
 * cell, up to four references, a shared subtree, a chain, and typed fields. These trees go to the
 * node oracle as bags and are compared by hash, depth, bit count and reference count, and the
 * oracle's own bags are parsed back here. Other tests round-trip every serialization option, check
 * the builder's limits, and give truncated, bit-flipped and randomly damaged bags to the parser,
 * which must throw TONError.
 */
#include "Chains/TON/BagOfCells.h"
#include "Chains/TON/CellBuilder.h"
#include "Chains/TON/CellSlice.h"
#include "Chains/TON/TONError.h"
#include "Chains/TON/TonOracle.h"
#include "Platform/Base64.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>

#include <random>

using namespace tarnwell;
using namespace tarnwell::ton;

namespace {

// Hex of the cell hash, the form the oracle answers in.
std::string hashHex(const CellRef& cell) { return Hex::bare(cell->hash()); }

// Stores count bits, repeating pattern lowest bit first: bits(7, 0x55) gives 1,0,1,0,1,0,1 and
// bits(9, 0x0F) gives 1,1,1,1,0,0,0,0,1.
CellRef bits(std::size_t count, std::uint8_t pattern)
{
    CellBuilder b;
    for (std::size_t i = 0; i < count; ++i) {
        b.storeBit((pattern >> (i % 8)) & 1);
    }
    return b.build();
}

struct Sample {
    const char* name;
    CellRef cell;
};

// Order matters, because later tests pick entries by index: table[6] is "one ref" and table[8] is
// "shared subtree".
std::vector<Sample> samples()
{
    const CellRef empty = CellBuilder().build();
    const CellRef leaf = CellBuilder().storeUint(0xABCDEF, 24).build();
    // In "shared subtree" this cell is reached by two paths, which tests that a bag holds it once.
    const CellRef shared = CellBuilder().storeUint(7, 3).storeRef(leaf).build();
    ton::Address address;
    address.workchain = -1;
    address.hash.fill(0x5A);
    // Bit counts of 1, 7, 8 and 9 sit around a byte boundary, and "full cell" holds 1023 bits, the
    // limit checked in LimitsAreRefusedWithAnError.
    return {
        {"empty", empty},
        {"one bit", bits(1, 0xFF)},
        {"seven bits", bits(7, 0x55)},
        {"one byte", bits(8, 0xA5)},
        {"nine bits", bits(9, 0x0F)},
        {"full cell", bits(1023, 0x93)},
        {"one ref", CellBuilder().storeUint(1, 1).storeRef(empty).build()},
        {"four refs", CellBuilder().storeRef(leaf).storeRef(empty).storeRef(bits(5, 3)).storeRef(leaf).build()},
        {"shared subtree", CellBuilder().storeRef(shared).storeRef(CellBuilder().storeRef(shared).build()).build()},
        {"deep chain",
         CellBuilder().storeRef(CellBuilder().storeRef(CellBuilder().storeRef(leaf).build()).build()).build()},
        {"fields", CellBuilder()
                       .storeInt(-5, 8)
                       .storeCoins(BigUInt(1'500'000'000))
                       .storeCoins(0)
                       .storeAddress(address)
                       .storeAddressNone()
                       .storeUint(0xFFFFFFFFFFFFFFFFull, 64)
                       .build()},
    };
}

} // namespace

TEST(TonCell, EmptyCellHasTheWellKnownHash)
{
    const CellRef empty = CellBuilder().build();
    // A fixed constant, so hashing is checked here without the oracle.
    EXPECT_EQ(hashHex(empty), "96a296d224f285c67bee93c30f8a309157f0daa35dc5b87e410b78630a09cfc7");
    EXPECT_EQ(empty->depth(), 0);
}

TEST(TonCell, HashesDepthsAndBagsAgreeWithTheIndependentLibrary)
{
    const auto table = samples();
    nlohmann::json input;
    input["bocs"] = nlohmann::json::array();
    for (const auto& sample : table) {
        // Bags written by this code go to the oracle in sample order, and its answers come back in
        // that same order.
        input["bocs"].push_back(base64::encode(serializeBagOfCells(sample.cell)));
    }
    const auto answer = tarnwell::testing::ton::runOracle("cells", input);
    ASSERT_TRUE(answer.is_object());
    ASSERT_EQ(answer["cells"].size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& got = answer["cells"][i];
        const CellRef& cell = table[i].cell;
        EXPECT_EQ(got["hash"], hashHex(cell)) << table[i].name;
        EXPECT_EQ(got["depth"], cell->depth()) << table[i].name;
        EXPECT_EQ(got["bits"], cell->bitLength()) << table[i].name;
        EXPECT_EQ(got["refs"], cell->refs().size()) << table[i].name;
        // Their bag of the same tree reads back to the same cell here.
        const auto theirs = base64::decode(got["boc"].get<std::string>());
        ASSERT_TRUE(theirs);
        EXPECT_EQ(hashHex(parseBagOfCells(*theirs)), hashHex(cell)) << table[i].name;
        // A second bag from the oracle, under bocIndexed, must also parse here to the same hash.
        const auto indexed = base64::decode(got["bocIndexed"].get<std::string>());
        ASSERT_TRUE(indexed);
        EXPECT_EQ(hashHex(parseBagOfCells(*indexed)), hashHex(cell)) << table[i].name;
    }
}

TEST(TonCell, SliceReadsBackWhatTheBuilderStored)
{
    ton::Address address;
    address.hash.fill(0x42);
    const CellRef ref = CellBuilder().storeUint(3, 2).build();
    const CellRef cell = CellBuilder()
                             .storeInt(-2, 7)
                             .storeCoins(BigUInt(70'000'000))
                             .storeAddress(address)
                             .storeAddressNone()
                             .storeMaybeRef(ref)
                             .storeMaybeRef(nullptr)
                             .build();
    // Reads come in the order of storing; the none-address reads as nullopt and the absent
    // maybe-ref as nullptr.
    CellSlice s(cell);
    EXPECT_EQ(s.loadInt(7), -2);
    EXPECT_EQ(s.loadCoins(), BigUInt(70'000'000));
    EXPECT_EQ(s.loadAddress(), address);
    EXPECT_EQ(s.loadAddress(), std::nullopt);
    EXPECT_EQ(s.loadMaybeRef()->hash(), ref->hash());
    EXPECT_EQ(s.loadMaybeRef(), nullptr);
    // Once every bit and the one stored reference have been read, any further read throws instead
    // of giving a default.
    EXPECT_EQ(s.remainingBits(), 0u);
    EXPECT_THROW(s.loadBit(), TONError);
    EXPECT_THROW(s.loadRef(), TONError);
}

TEST(TonCell, LimitsAreRefusedWithAnError)
{
    CellBuilder full;
    // 127 zero bytes make 1016 bits and 7 more make 1023, the most a cell holds, so one more bit
    // throws.
    full.storeBytes(Bytes(127, 0)).storeUint(0, 7);
    EXPECT_EQ(full.bitLength(), 1023u);
    EXPECT_THROW(full.storeBit(true), TONError);
    CellBuilder refs;
    // Four references fill a cell, so a fifth throws.
    for (int i = 0; i < 4; ++i) {
        refs.storeRef(CellBuilder().build());
    }
    EXPECT_THROW(refs.storeRef(CellBuilder().build()), TONError);
    // Three bits hold 0..7, so 8 is refused; a 7-bit signed field holds -64..63, so 64 and -65 are
    // refused.
    EXPECT_THROW(CellBuilder().storeUint(8, 3), TONError);
    EXPECT_THROW(CellBuilder().storeInt(64, 7), TONError);
    EXPECT_THROW(CellBuilder().storeInt(-65, 7), TONError);
    // Coins hold up to 2^120 - 1, fifteen bytes, and 2^120 is refused.
    EXPECT_THROW(CellBuilder().storeCoins(BigUInt(1) << 120), TONError);
    EXPECT_NO_THROW(CellBuilder().storeCoins((BigUInt(1) << 120) - 1));
    EXPECT_THROW(CellBuilder().storeRef(nullptr), TONError);
}

TEST(TonBagOfCells, RoundTripsWithAndWithoutIndexAndChecksum)
{
    for (const auto& sample : samples()) {
        for (bool index : {false, true}) {
            for (bool crc : {false, true}) {
                // Each of the four (index, checksum) pairs must parse back to the same root hash
                // for every sample.
                const Bytes bag = serializeBagOfCells(sample.cell, {index, crc});
                EXPECT_EQ(hashHex(parseBagOfCells(bag)), hashHex(sample.cell)) << sample.name;
            }
        }
    }
}

TEST(TonBagOfCells, SharedSubtreesAreStoredOnce)
{
    const CellRef leaf = CellBuilder().storeUint(1, 8).build();
    const CellRef root = CellBuilder().storeRef(leaf).storeRef(leaf).storeRef(leaf).build();
    const Bytes bag = serializeBagOfCells(root, {false, false});
    // After magic(4), flags(1) and size(1), byte 6 is the cell count; the leaf, used three times,
    // counts once beside the root.
    EXPECT_EQ(bag[6], 2); // two cells
}

TEST(TonBagOfCells, DamagedBagsAreRefusedWithoutACrash)
{
    const auto table = samples();
    const Bytes bag = serializeBagOfCells(table[8].cell); // shared subtree, with CRC
    // Every truncation.
    for (std::size_t n = 0; n < bag.size(); ++n) {
        // n stops one short of the full size, so every shorter prefix, the empty one included,
        // must throw.
        EXPECT_THROW(parseBagOfCells(ByteView(bag.data(), n)), TONError) << n;
    }
    // Every single flipped bit: the checksum catches it.
    for (std::size_t i = 0; i < bag.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes damaged = bag;
            // Each flip is made on a fresh copy, so damage never builds up across the size × 8
            // tries.
            damaged[i] ^= static_cast<std::uint8_t>(1 << bit);
            EXPECT_THROW(parseBagOfCells(damaged), TONError) << i << ":" << bit;
        }
    }
    Bytes trailing = serializeBagOfCells(table[8].cell, {false, false});
    trailing.push_back(0);
    // One extra byte after a whole bag makes it invalid.
    EXPECT_THROW(parseBagOfCells(trailing), TONError);
    // Without the checksum, structural damage is still found: a backward reference.
    Bytes plain = serializeBagOfCells(table[6].cell, {false, false});
    // Layout: magic(4) flags(1) offsize(1) cells roots absent (1 each) total(1) root(1) | cells...
    // The root cell: d1=1 d2=1 data(1) ref(1): make its reference point at itself.
    ASSERT_EQ(plain[11], 1);
    // In this layout the cells start at byte 11, so byte 14 is the root's single reference; 0 is
    // the root's own index, a reference that does not point forward.
    plain[14] = 0;
    EXPECT_THROW(parseBagOfCells(plain), TONError);
    // Garbage.
    EXPECT_THROW(parseBagOfCells(asBytes("not a bag of cells at all")), TONError);
}

TEST(TonBagOfCells, IndexedBagWithWideReferencesReadsInTheIndependentLibrary)
{
    // Wrapping the empty cell 300 times gives 301 cells, too many for one-byte indexes, and depth
    // 300 since the empty cell has depth 0.
    CellRef chain = CellBuilder().build();
    for (int i = 0; i < 300; ++i) {
        chain = CellBuilder().storeUint(static_cast<std::uint64_t>(i), 16).storeRef(chain).build();
    }
    const Bytes bag = serializeBagOfCells(chain, {true, true});
    // The low three bits of the flags byte give the size of a reference in bytes.
    EXPECT_EQ(bag[4] & 7, 2); // two-byte references
    EXPECT_EQ(parseBagOfCells(bag)->hash(), chain->hash());
    nlohmann::json input;
    input["bocs"] = {base64::encode(bag)};
    const auto answer = tarnwell::testing::ton::runOracle("cells", input);
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["cells"][0]["hash"], hashHex(chain));
    EXPECT_EQ(answer["cells"][0]["depth"], 300);
}

TEST(TonBagOfCells, RandomDamageGivesACellOrACleanError)
{
    // A fixed seed makes the damage repeatable.
    std::mt19937 random(20261215);
    const auto table = samples();
    int parsed = 0;
    for (std::size_t s = 0; s < table.size(); ++s) {
        // Even samples get an index and odd ones do not; none has a checksum, so some damaged bags
        // can still parse.
        const Bytes bag = serializeBagOfCells(table[s].cell, {s % 2 == 0, false});
        for (int round = 0; round < 400; ++round) {
            Bytes damaged = bag;
            // One to three bytes get random values each round; the same byte may be hit twice.
            const int changes = 1 + static_cast<int>(random() % 3);
            for (int c = 0; c < changes; ++c) {
                damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
            }
            // Only TONError is caught, so any other exception fails the test.
            try {
                parseBagOfCells(damaged);
                ++parsed;
            } catch (const TONError&) {
            }
        }
    }
    // Some damage only changes data bits, which still reads as a (different) cell.
    EXPECT_GT(parsed, 0);
}
