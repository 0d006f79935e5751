/*
 * Checks how HistoryStore treats a history file it can read only in part. load returns the
 * readable records; the next save first keeps the original text beside the file, using keptCopyURL
 * and then a numbered ".unreadable-2" name, so an earlier copy is not overwritten; and clear
 * deletes the file with every kept copy. It also checks that a fully read file is replaced without
 * a copy, that records survive a save and load, that dates are stored as seconds from the
 * reference instant, and that a bad value drops only its own record.
 */
#include "Services/HistoryStore.h"

#include "Utils/BigUInt.h"
#include "Utils/ReferenceDate.h"
#include "fakes/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarnwell {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Builds a complete record in the file's JSON form that varies only by network. An unknown network
// name makes that one record unreadable, which is how these tests create a partial read.
Json recordJson(const std::string& network)
{
    return {{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
            {"hash", "0xh"},
            {"tokenSymbol", "ETH"},
            {"tokenDecimals", 18},
            {"amountUnits", "1"},
            {"recipient", "0xr"},
            {"network", network},
            {"status", "pending"},
            {"date", 60}};
}

TEST(HistoryKeepingTest, EveryPartlyReadFileIsKeptNoneReplaced)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "history.json";
    HistoryStore store(file);

    // "mars" is no known network, so one of the two records loads and the save must keep `first`
    // aside.
    const std::string first = Json::array({recordJson("ethereum"), recordJson("mars")}).dump();
    testing::writeFile(file, first);
    auto records = store.load();
    ASSERT_EQ(records.size(), 1u);
    store.save(records);

    const std::string second = Json::array({recordJson("venus"), recordJson("polygon")}).dump();
    // A second partial file appears after a copy is already kept, so this save keeps it under the
    // ".unreadable-2" name.
    testing::writeFile(file, second);
    records = store.load();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].network, EvmNetwork::polygon);
    store.save(records);

    EXPECT_EQ(testing::readFile(store.keptCopyURL()), first);
    EXPECT_EQ(testing::readFile(fs::path(file.string() + ".unreadable-2")), second);
    EXPECT_EQ(store.load().size(), 1u);

    store.clear();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(store.keptCopyURL()));
    EXPECT_FALSE(fs::exists(fs::path(file.string() + ".unreadable-2")));
}

TEST(HistoryKeepingTest, AFullyReadFileIsReplacedWithoutACopy)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "history.json";
    testing::writeFile(file, Json::array({recordJson("ethereum")}).dump());
    HistoryStore store(file);
    auto records = store.load();
    // Every record was read, so save writes over the file directly. "[]" is the text of an empty
    // list.
    store.save({});
    EXPECT_EQ(testing::readFile(file), "[]");
    EXPECT_FALSE(fs::exists(store.keptCopyURL()));
}

TEST(HistoryKeepingTest, RecordsSurviveAWriteAndARead)
{
    testing::TempFolder folder;
    HistoryStore store(folder.path() / "history.json");
    // Now, with its nanoseconds: the record keeps what the file can hold.
    const auto now = std::chrono::system_clock::now();
    std::vector<TransactionRecord> records;
    for (const EvmNetwork n : {EvmNetwork::polygon, EvmNetwork::bnb, EvmNetwork::scroll})
        records.push_back(TransactionRecord::make("0xabc", Asset::native(), bigint::toDecimal(BigUInt(1) << 100), "0xr",
                                                  n, TransactionRecord::Status::confirmed, now));
    store.save(records);
    EXPECT_EQ(store.load(), records);
    // For the native asset the symbol and decimals come from the network.
    EXPECT_EQ(records[0].tokenSymbol, "POL");
    EXPECT_EQ(records[1].tokenSymbol, "BNB");
    EXPECT_EQ(records[0].tokenDecimals, 18);
}

TEST(HistoryKeepingTest, DatesCountFrom2001)
{
    using namespace std::chrono;
    // 978,307,200 Unix seconds is the reference instant, so this time point is 60 seconds past it.
    const auto oneMinuteIn = system_clock::time_point(seconds(978'307'200 + 60));
    EXPECT_EQ(ReferenceDate::secondsSince(oneMinuteIn), 60.0);
    // The fractional half second comes back as 500 ms.
    EXPECT_EQ(ReferenceDate::date(60.5), oneMinuteIn + milliseconds(500));
    // A count of seconds too large for a time point gives no date.
    EXPECT_FALSE(ReferenceDate::date(1e300).has_value());

    testing::TempFolder folder;
    HistoryStore store(folder.path() / "history.json");
    auto record = TransactionRecord::make("0x1", Asset::native(), "1", "0xr", EvmNetwork::ethereum,
                                          TransactionRecord::Status::pending, oneMinuteIn);
    store.save({record});
    const Json written = Json::parse(testing::readFile(store.fileURL()));
    EXPECT_EQ(written[0]["date"].get<double>(), 60.0);
    // Nine keys are written, the same set that recordJson builds.
    EXPECT_EQ(written[0].size(), 9u);
}

TEST(HistoryKeepingTest, HostileValuesLoseOnlyTheirRecord)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "history.json";
    Json farDate = recordJson("ethereum");
    farDate["date"] = 1e300;
    Json hugeDecimals = recordJson("ethereum");
    hugeDecimals["tokenDecimals"] = 1'000'000'000;
    Json badUUID = recordJson("ethereum");
    badUUID["id"] = "not-a-uuid";
    testing::writeFile(file, Json::array({farDate, hugeDecimals, badUUID, recordJson("gnosis")}).dump());
    const auto records = HistoryStore(file).load();
    // The gnosis record comes last, so exactly one of the three altered records survives. Its
    // amount must still display as a short "1".
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].displayAmount(), "1"); // not a billion zeros
    EXPECT_EQ(records[1].network, EvmNetwork::gnosis);
}

} // namespace
} // namespace tarnwell
