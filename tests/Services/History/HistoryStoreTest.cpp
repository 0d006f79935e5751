/*
 * Exercises HistoryStore on a real temporary folder. It checks that save keeps at most 200 records
 * in order and creates missing folders, that load accepts any key order and extra keys while
 * dropping bad records, and that damaged or partly read files are kept aside before being
 * replaced. A failed save returns a message for the user and leaves the old file whole. The static
 * add folds a resend with the same hash and network into the record already held, and load merges
 * copies of one transaction found in the file.
 */
#include "Services/HistoryStore.h"

#include "Platform/AtomicFile.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

using namespace tarnwell;
namespace fs = std::filesystem;

namespace {

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A UUID in the folder name gives every test its own folder. TearDown removes the whole
        // tree.
        dir = fs::temp_directory_path() / ("tarnwell-history-" + makeUUID());
        // The file sits one folder deeper than dir, so the first save has to create that folder.
        file = dir / "nested" / "history.json";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Hash, amount and date all grow with i, so records differ. The same i on the same network
    // gives the same hash, which is the key add and load treat as one transaction.
    static TransactionRecord record(int i, EvmNetwork network = EvmNetwork::baseSepolia)
    {
        return TransactionRecord::make("0x" + std::to_string(i), Asset::token(Token::usdc()),
                                       std::to_string(1500000 + i), "0xabc", network,
                                       TransactionRecord::Status::pending, fromReferenceSeconds(1000.25 + i));
    }
    void write(const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    std::string read(const fs::path& p) const
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Keys come in an unusual order. `extra` goes in before "id", so it must end with a comma.
    std::string validJson(const std::string& network = "baseSepolia", const std::string& status = "confirmed",
                          const std::string& extra = "") const
    {
        return R"({"date":60,"network":")" + network + R"(","status":")" + status
             + R"(","recipient":"0xr","amountUnits":"5","tokenDecimals":6,"tokenSymbol":"USDC","hash":"0xh",)" + extra
             + R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})";
    }

    fs::path dir;
    fs::path file;
};

} // namespace

TEST_F(HistoryStoreTest, SavesAtMost200InOrderAndLoadsThemBack)
{
    HistoryStore store(file);
    std::vector<TransactionRecord> records;
    // 250 records go in and the first 200 come back in the same order. The caller's vector keeps
    // all 250.
    for (int i = 0; i < 250; ++i) records.push_back(record(i));
    store.save(records); // creates the missing folder
    const auto loaded = store.load();
    ASSERT_EQ(loaded.size(), 200u);
    for (std::size_t i = 0; i < loaded.size(); ++i) EXPECT_EQ(loaded[i], records[i]);
    EXPECT_EQ(records.size(), 250u);
}

TEST_F(HistoryStoreTest, EmptyListAndMissingFile)
{
    HistoryStore store(file);
    EXPECT_TRUE(store.load().empty());
    store.clear(); // no file: nothing happens
    store.save({});
    EXPECT_EQ(read(file), "[]");
    EXPECT_TRUE(store.load().empty());
    store.clear();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(HistoryStoreTest, ReadsAnyKeyOrderAndIgnoresExtraKeys)
{
    write("[" + validJson("baseSepolia", "confirmed", R"("note":"x",)") + "]");
    HistoryStore store(file);
    const auto loaded = store.load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].status, TransactionRecord::Status::confirmed);
    EXPECT_EQ(loaded[0].id, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(referenceSeconds(loaded[0].date), 60.0);
    // 5 units at 6 decimals display as "0.000005".
    EXPECT_EQ(loaded[0].displayAmount(), "0.000005");
}

TEST_F(HistoryStoreTest, UnreadableRecordsCostOnlyThemselvesAndTheFileIsKept)
{
    // The four records are one valid record, one with an unknown network, one with an unknown
    // status and one missing most fields. Only the first loads.
    const std::string original = "[" + validJson() + "," + validJson("mars") + "," + validJson("ethereum", "lost") + ","
                               + R"({"hash":"0xmissing"})" + "]";
    write(original);
    HistoryStore store(file);
    auto loaded = store.load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].network, EvmNetwork::baseSepolia);

    loaded.insert(loaded.begin(), record(7));
    // A partial read was followed by this save, so the original text is kept exactly.
    store.save(loaded);
    EXPECT_EQ(read(store.keptCopyURL()), original);
    EXPECT_EQ(store.load().size(), 2u);
    // A later save does not replace the kept copy.
    store.save({});
    EXPECT_EQ(read(store.keptCopyURL()), original);
}

TEST_F(HistoryStoreTest, DamagedFileReadsEmptyAndIsKeptBeforeReplacing)
{
    for (const std::string& damaged :
         std::vector<std::string>{"not json", "{}", "[1,2]", "[" + validJson().substr(0, 40)}) {
        fs::remove_all(dir);
        write(damaged);
        HistoryStore store(file);
        EXPECT_TRUE(store.load().empty()) << damaged;
        store.save({record(1)});
        EXPECT_EQ(read(store.keptCopyURL()), damaged);
        EXPECT_EQ(store.load().size(), 1u);
    }
}

namespace {
// Installed as the atomic-write hook, it makes the write fail as if the disk were full.
void diskFull(const fs::path&)
{
    throw fs::filesystem_error("Could not write the file", std::error_code(ENOSPC, std::system_category()));
}
} // namespace

TEST_F(HistoryStoreTest, AFailedSaveSaysWhyInOurWordsAndTheNextOneTriesAgain)
{
    HistoryStore store(file);
    // The first save succeeds and returns nullopt. Its file is the baseline that every failed save
    // must leave untouched.
    ASSERT_EQ(store.save({record(1)}), std::nullopt);
    const std::string before = read(file);
    struct Case {
        const char* name;
        std::function<void()> breakIt, mendIt;
        std::string message;
    };
    const fs::path blocker = dir / "blocked";
    const std::vector<Case> cases = {
        {"disk full", [] { tarnwell::detail::setAtomicWriteHookForTesting(&diskFull); },
         [] { tarnwell::detail::setAtomicWriteHookForTesting(nullptr); },
         "The history could not be saved: No space left on device."},
        {"a folder where the file goes",
         [&] {
             // The file is moved aside and a non-empty folder takes its path, so it cannot be
             // replaced.
             fs::rename(file, blocker);
             fs::create_directories(file / "inside");
         },
         [&] {
             fs::remove_all(file);
             fs::rename(blocker, file);
         },
         "The history could not be saved: Is a directory."},
        {"a file where the folder goes",
         [&] {
             // The nested folder is moved aside and a plain file takes its name, so the folder
             // cannot be created.
             fs::rename(file.parent_path(), blocker);
             std::ofstream(file.parent_path()) << "x";
         },
         [&] {
             fs::remove(file.parent_path());
             fs::rename(blocker, file.parent_path());
         },
         "The history could not be saved: its folder could not be created: Not a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        const auto failure = store.save({record(2), record(1)});
        // The damage is undone before asserting, so a failed ASSERT does not leave the next case
        // or TearDown with broken paths.
        c.mendIt();
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, c.message);
        EXPECT_EQ(read(file), before); // the old file stays whole
        std::size_t entries = 0;
        // Counts anything beside the file, so a temporary file left by the failed write would show
        // here.
        for (const auto& entry : fs::directory_iterator(file.parent_path())) entries += entry.path() != file;
        EXPECT_EQ(entries, 0u); // and nothing beside it
    }
    // The next change writes everything held in memory.
    EXPECT_EQ(store.save({record(3), record(2), record(1)}), std::nullopt);
    EXPECT_EQ(HistoryStore(file).load().size(), 3u);
}

// A new send that signed the bytes of a held transaction again is that transaction: its one
// record stays where it is, and learns an outcome only while it has none.
TEST_F(HistoryStoreTest, ASendOfAHeldTransactionAddsNoSecondRecord)
{
    std::vector<TransactionRecord> history;
    // add returns true only when the history changed. New records go to the front, so record(1)
    // ends up at index 1.
    ASSERT_TRUE(HistoryStore::add(history, record(1)));
    ASSERT_TRUE(HistoryStore::add(history, record(2)));
    const std::vector<TransactionRecord> before = history;

    auto again = record(1); // a fresh id and a later date, the same network and hash
    again.date += std::chrono::minutes(5);
    // Same hash and network and still pending, so the held record stays exactly as it was.
    EXPECT_FALSE(HistoryStore::add(history, again));
    EXPECT_EQ(history, before);

    again.status = TransactionRecord::Status::confirmed;
    // The held record at index 1 takes the confirmed outcome but keeps its own id and place.
    EXPECT_TRUE(HistoryStore::add(history, again));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].id, before[1].id);
    EXPECT_EQ(history[1].status, TransactionRecord::Status::confirmed);
    again.status = TransactionRecord::Status::failed; // a settled outcome is kept
    EXPECT_FALSE(HistoryStore::add(history, again));
    EXPECT_EQ(history[1].status, TransactionRecord::Status::confirmed);

    // The same hash on another network is another transaction.
    EXPECT_TRUE(HistoryStore::add(history, record(1, EvmNetwork::polygon)));
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].network, EvmNetwork::polygon);
}

// A file an earlier build wrote with two records of one transaction (the second send still
// pending, the first one settled by its tracking, or the other way round) reads as one record
// in the first one's place, with the outcome either of them knows; nothing else goes.
TEST_F(HistoryStoreTest, CopiesOfOneTransactionInTheFileReadAsOneRecord)
{
    using Status = TransactionRecord::Status;
    struct Case {
        const char* name;
        Status newer, older, kept;
    };
    // Each case gives the statuses of the newer and the older copy and the status the merged
    // record should have.
    const Case cases[] = {
        {"the newer copy settled", Status::confirmed, Status::pending, Status::confirmed},
        {"the older copy settled", Status::pending, Status::failed, Status::failed},
        {"neither settled", Status::pending, Status::pending, Status::pending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        auto newer = record(1);
        newer.status = c.newer;
        newer.date += std::chrono::minutes(5);
        auto older = record(1);
        older.status = c.older;
        // The file order is record(3), the newer copy, record(2), the older copy, then the polygon
        // record with the same hash.
        const std::vector<TransactionRecord> written = {record(3), newer, record(2), older,
                                                        record(1, EvmNetwork::polygon)};
        HistoryStore(file).save(written);

        HistoryStore store(file);
        const auto loaded = store.load();
        // The newer copy is dropped. The older copy keeps its place, now index 2, with the merged
        // status, and the polygon record is separate.
        ASSERT_EQ(loaded.size(), 4u);
        EXPECT_EQ(loaded[0], written[0]);
        EXPECT_EQ(loaded[1], written[2]);
        auto expected = older;
        expected.status = c.kept;
        EXPECT_EQ(loaded[2], expected);
        EXPECT_EQ(loaded[3], written[4]);

        // Saved so, a restart finds the one record; nothing was read only in part.
        store.save(loaded);
        EXPECT_EQ(HistoryStore(file).load(), loaded);
        // The duplicate was merged rather than left unread, so no copy of the file is kept.
        EXPECT_FALSE(fs::exists(store.keptCopyURL()));
    }
}

TEST(TransactionRecord, FieldsFromAssetAndDisplay)
{
    const auto t0 = fromReferenceSeconds(60);
    const auto native = TransactionRecord::make("0xh", Asset::native(), "1", "0xr", EvmNetwork::polygon,
                                                TransactionRecord::Status::pending, t0);
    EXPECT_EQ(native.tokenSymbol, "POL");
    EXPECT_EQ(native.tokenDecimals, 18);
    EXPECT_TRUE(isUUID(native.id));
    // The explorer link joins the network's explorer with /tx/ and the hash.
    EXPECT_EQ(native.explorerURL(), "https://polygonscan.com/tx/0xh");

    auto token = TransactionRecord::make("0xh", Asset::token(Token::usdce()), "1500000", "0xr", EvmNetwork::polygon,
                                         TransactionRecord::Status::pending, t0);
    EXPECT_EQ(token.tokenSymbol, "USDC.e");
    // 1,500,000 units display as "1.5", which shows the token's 6 decimals being applied.
    EXPECT_EQ(token.displayAmount(), "1.5");
    token.amountUnits = "abc";
    // An amount that is not a number is shown as it stands.
    EXPECT_EQ(token.displayAmount(), "abc");

    auto copy = native;
    copy.status = TransactionRecord::Status::failed;
    // Equality includes the status, so changing the status alone makes the records differ.
    EXPECT_NE(copy, native);
    copy.status = TransactionRecord::Status::pending;
    EXPECT_EQ(copy, native);
    EXPECT_NE(makeUUID(), makeUUID());
}
