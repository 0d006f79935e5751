/*
 * Tests the Preferences interface through its two stores, one in memory and one backed by a JSON
 * file, using one shared routine for the typed getters so both must behave alike. The file store
 * is checked for what it writes: JSON types kept across a reload, a 0600 file mode, unknown JSON
 * kinds carried through, a damaged file set aside under a .corrupt name on the first real change,
 * and text that is not UTF-8 refused. Writing happens on a change, never on construction or
 * reading. A failed save is reported by lastSaveFailed while the value stays in memory, and the
 * next successful save writes it out.
 */
#include "Platform/Preferences.h"

#include "fakes/TempFolder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace tarnwell {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// The typed getters, whatever the store behind them.
void checkTypedGetters(Preferences& prefs)
{
    prefs.set("flag", true);
    prefs.set("count", std::int64_t{42});
    prefs.set("ratio", 0.5);
    prefs.set("name", std::string("Base"));

    struct Row {
        std::string key;
        std::optional<bool> boolean;
        std::optional<std::int64_t> integer;
        std::optional<double> real;
        std::optional<std::string> text;
    };
    // Each row gives what every getter must return. The integer 42 also reads as 42.0 through
    // real, but no other conversion exists: 0.5 is not an integer, and text is never a number.
    const std::vector<Row> rows = {
        {"flag", true, std::nullopt, std::nullopt, std::nullopt},
        {"count", std::nullopt, 42, 42.0, std::nullopt},
        {"ratio", std::nullopt, std::nullopt, 0.5, std::nullopt},
        {"name", std::nullopt, std::nullopt, std::nullopt, "Base"},
        {"missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(prefs.boolean(row.key), row.boolean) << row.key;
        EXPECT_EQ(prefs.integer(row.key), row.integer) << row.key;
        EXPECT_EQ(prefs.real(row.key), row.real) << row.key;
        EXPECT_EQ(prefs.text(row.key), row.text) << row.key;
        // A missing key is absent from contains and reads as nullopt from every getter.
        EXPECT_EQ(prefs.contains(row.key), row.key != "missing") << row.key;
    }

    // A Boolean is not the integer 1 and 0 is not false.
    prefs.set("zero", std::int64_t{0});
    // No conversion between Booleans and integers in either direction: 0 is not false, and false
    // is not 0.
    EXPECT_EQ(prefs.boolean("zero"), std::nullopt);
    prefs.set("flag", false);
    EXPECT_EQ(prefs.integer("flag"), std::nullopt);
    EXPECT_EQ(prefs.boolean("flag"), false);

    // Replacing a value changes its type too.
    prefs.set("count", std::string("42"));
    // set replaces the stored type as well as the value, so the text "42" no longer reads as an
    // integer.
    EXPECT_EQ(prefs.integer("count"), std::nullopt);
    EXPECT_EQ(prefs.text("count"), "42");

    prefs.remove("name");
    EXPECT_FALSE(prefs.contains("name"));
    // Removing a key that was never set must neither throw nor fail.
    prefs.remove("never-there");
}

TEST(PreferencesTest, MemoryTypedGetters)
{
    MemoryPreferences prefs;
    checkTypedGetters(prefs);
}

TEST(PreferencesTest, FileTypedGetters)
{
    testing::TempFolder folder;
    JsonFilePreferences prefs(folder.path() / "preferences.json");
    checkTypedGetters(prefs);
    // Every change in the shared routine was saved without failure.
    EXPECT_FALSE(prefs.lastSaveFailed());
}

TEST(PreferencesTest, FileRoundTripKeepsTypes)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "preferences.json";
    {
        JsonFilePreferences prefs(file);
        // A missing file reads as empty, and construction writes nothing.
        EXPECT_FALSE(fs::exists(file)); // nothing written before the first change
        prefs.set("network.base.enabled", true);
        prefs.set("hidden", false);
        prefs.set("count", std::int64_t{-7});
        // The int64 maximum must come back exactly, which a trip through a double could not do.
        prefs.set("big", std::numeric_limits<std::int64_t>::max());
        // 2.0 must stay a float in the JSON, so after a reload integer gives nullopt and real
        // gives 2.0.
        prefs.set("whole", 2.0);
        prefs.set("ratio", 0.1);
        prefs.set("url", std::string("https://rpc.example/v1?key=a"));
        // Non-ASCII UTF-8 bytes must be stored and read back unchanged.
        prefs.set("unicode", std::string("caf\xc3\xa9 \xe2\x82\xac"));
    }
    // The JSON is parsed directly, so the stored kinds are checked and not only what the getters
    // report.
    const auto onDisk = nlohmann::json::parse(readFile(file));
    EXPECT_TRUE(onDisk["network.base.enabled"].is_boolean());
    EXPECT_TRUE(onDisk["hidden"].is_boolean());
    EXPECT_TRUE(onDisk["count"].is_number_integer());
    EXPECT_TRUE(onDisk["whole"].is_number_float());
    EXPECT_TRUE(onDisk["url"].is_string());

    JsonFilePreferences again(file);
    EXPECT_EQ(again.boolean("network.base.enabled"), true);
    EXPECT_EQ(again.boolean("hidden"), false);
    EXPECT_EQ(again.integer("count"), -7);
    EXPECT_EQ(again.integer("big"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(again.integer("whole"), std::nullopt);
    EXPECT_EQ(again.real("whole"), 2.0);
    EXPECT_EQ(again.real("ratio"), 0.1);
    EXPECT_EQ(again.text("url"), "https://rpc.example/v1?key=a");
    EXPECT_EQ(again.text("unicode"), "caf\xc3\xa9 \xe2\x82\xac");

    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Mode 0600: only the owner can read or write the preferences file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(PreferencesTest, OtherJsonTypesReadAsAbsentAndSurviveAChange)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "preferences.json";
    // A list, an object and a null are kinds the getters do not serve. They sit next to a
    // supported Boolean.
    writeFile(file, R"({"list":[1,2],"nested":{"a":1},"nothing":null,"flag":true})");
    {
        JsonFilePreferences prefs(file);
        // Unsupported kinds read as absent, not as errors, and they do not hide the supported
        // entry beside them.
        EXPECT_FALSE(prefs.contains("list"));
        EXPECT_FALSE(prefs.contains("nested"));
        EXPECT_FALSE(prefs.contains("nothing"));
        EXPECT_EQ(prefs.boolean("flag"), true);
        // A change rewrites the file, and the unsupported entries, the null included, must be
        // written back unchanged.
        prefs.set("other", std::int64_t{1});
    }
    const auto onDisk = nlohmann::json::parse(readFile(file));
    EXPECT_EQ(onDisk["list"], nlohmann::json::array({1, 2}));
    EXPECT_EQ(onDisk["nested"]["a"], 1);
    EXPECT_TRUE(onDisk.contains("nothing"));
    EXPECT_EQ(onDisk["other"], 1);
}

TEST(PreferencesTest, DamagedFileReadsAsEmptyAndIsKept)
{
    // Each of these must read as an empty store: broken syntax, a JSON value that is not an
    // object, empty text, bad encodings and trailing data after the object.
    const std::vector<std::string> damaged = {
        "{\"flag\": tru", "[1,2,3]", "\"text\"", "", "\xff\xfe{}", "{\"a\":\"\xc3\"}", "{} trailing",
    };
    for (const auto& contents : damaged) {
        testing::TempFolder folder;
        const fs::path file = folder.path() / "preferences.json";
        writeFile(file, contents);
        JsonFilePreferences prefs(file);
        EXPECT_FALSE(prefs.contains("flag"));
        // Reading changes nothing on disk; removing an absent key is no change either.
        prefs.remove("flag");
        // The file stays byte for byte as it was until a real change.
        EXPECT_TRUE(readFile(file) == contents);
        EXPECT_FALSE(fs::exists(folder.path() / "preferences.json.corrupt"));

        prefs.set("flag", true);
        // The first real change copies the damaged content to preferences.json.corrupt before the
        // file is rewritten.
        EXPECT_TRUE(readFile(folder.path() / "preferences.json.corrupt") == contents);
        // A fresh store reads the rewritten file, so the damaged content no longer stands in the
        // way.
        EXPECT_EQ(JsonFilePreferences(file).boolean("flag"), true);
        // Later changes leave the kept copy alone.
        prefs.set("flag", false);
        EXPECT_TRUE(readFile(folder.path() / "preferences.json.corrupt") == contents);
    }
}

// A .corrupt file that already exists is left as it is, and the new damaged copy goes to
// .corrupt.1 instead.
TEST(PreferencesTest, AnEarlierDamagedCopyIsNotOverwritten)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "preferences.json";
    writeFile(folder.path() / "preferences.json.corrupt", "first");
    writeFile(file, "second");
    JsonFilePreferences prefs(file);
    prefs.set("k", std::string("v"));
    EXPECT_EQ(readFile(folder.path() / "preferences.json.corrupt"), "first");
    EXPECT_EQ(readFile(folder.path() / "preferences.json.corrupt.1"), "second");
}

TEST(PreferencesTest, TextThatIsNotUtf8IsRefusedAndChangesNothing)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "preferences.json";
    JsonFilePreferences prefs(file);
    prefs.set("name", std::string("ok"));
    const std::string before = readFile(file);
    // A value or a key that is not valid UTF-8 throws invalid_argument. Neither the value in
    // memory nor the file on disk changes.
    EXPECT_THROW(prefs.set("name", std::string("bad\xff")), std::invalid_argument);
    EXPECT_THROW(prefs.set("bad\xff", std::string("x")), std::invalid_argument);
    EXPECT_EQ(prefs.text("name"), "ok");
    EXPECT_EQ(readFile(file), before);
}

TEST(PreferencesTest, FirstChangeCreatesTheMissingFolders)
{
    // On a fresh machine the config folder does not exist yet.
    testing::TempFolder folder;
    const fs::path file = folder.path() / "config" / "Tarnwell" / "preferences.json";
    JsonFilePreferences prefs(file);
    EXPECT_FALSE(fs::exists(file.parent_path())); // reading creates nothing
    // The first save creates the two missing folder levels above the file.
    prefs.set("flag", true);
    EXPECT_FALSE(prefs.lastSaveFailed());
    EXPECT_EQ(JsonFilePreferences(file).boolean("flag"), true);
}

TEST(PreferencesTest, UnwritableFileKeepsTheChangeInMemory)
{
    testing::TempFolder folder;
    // The folder would have to be where a plain file is.
    writeFile(folder.path() / "blocked", "x");
    // The folder needed for this path would have to sit where the plain file "blocked" is, so the
    // save cannot succeed.
    JsonFilePreferences prefs(folder.path() / "blocked" / "preferences.json");
    prefs.set("flag", true);
    EXPECT_TRUE(prefs.lastSaveFailed());
    // The failed save does not undo the change in memory.
    EXPECT_EQ(prefs.boolean("flag"), true);
    fs::remove(folder.path() / "blocked");
    // Once the obstacle is gone, the next change saves everything held in memory, including the
    // flag whose own save failed.
    prefs.set("other", false);
    EXPECT_FALSE(prefs.lastSaveFailed());
    EXPECT_EQ(JsonFilePreferences(folder.path() / "blocked" / "preferences.json").boolean("flag"), true);
}

} // namespace
} // namespace tarnwell
