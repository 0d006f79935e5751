/*
 * Checks how the paths module picks the data and config folders from HOME and the XDG variables,
 * how a test override replaces and then restores them, and how folders are created with owner-only
 * modes. ScopedEnv sets one variable for a scope and puts the earlier value back in its
 * destructor, so cases run in a loop do not leak into one another. The permission tests run under
 * several umasks through ScopedUmask and read modes back with modeOf, so a result that held only
 * under the usual 022 would fail. Computing a folder's path is tested apart from creating it:
 * computing must leave the filesystem untouched.
 */
#include "Platform/Paths.h"

#include "Platform/Preferences.h"
#include "Services/HistoryStore.h"

#include "fakes/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

// Sets (or clears) an environment variable for one test and restores it.
class ScopedEnv {
public:
    // Saves the current value before changing anything. A null value unsets the variable, which is
    // how a case says "not set" as opposed to "set to the empty string".
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The text getenv returns may be overwritten by the setenv below, so it is copied into
        // old_ first.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restores the exact earlier state: a variable that was absent is unset again rather than left
    // set to an empty string.
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Points at the caller's text, so that text must outlive this object; the string literals used
    // here do.
    const char* name_;
    // Empty when the variable did not exist at construction, which tells the destructor to unset
    // it.
    std::optional<std::string> old_;
};

TEST(PathsTest, FoldersFollowTheXdgVariables)
{
    struct Case {
        const char* data;
        const char* config;
        fs::path expectedData;
        fs::path expectedConfig;
    };
    // Only an absolute value is used. Unset, empty and relative values all fall back to HOME:
    // "relative/data" gives /home/u/.local/share/... and not a folder under the working directory.
    const std::vector<Case> cases = {
        {"/x/data", "/x/config", "/x/data/Tarnwell", "/x/config/Tarnwell"},
        {nullptr, nullptr, "/home/u/.local/share/Tarnwell", "/home/u/.config/Tarnwell"},
        {"", "", "/home/u/.local/share/Tarnwell", "/home/u/.config/Tarnwell"},
        {"relative/data", "rel", "/home/u/.local/share/Tarnwell", "/home/u/.config/Tarnwell"},
    };
    // HOME is fixed so that the fallback expectations do not depend on the machine running the
    // test.
    ScopedEnv home("HOME", "/home/u");
    for (const auto& c : cases) {
        // Declared inside the loop so each case's variables are restored before the next case sets
        // its own.
        ScopedEnv data("XDG_DATA_HOME", c.data);
        ScopedEnv config("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(paths::dataFolder(), c.expectedData);
        EXPECT_EQ(paths::configFolder(), c.expectedConfig);
    }
}

TEST(PathsTest, OverrideAndRestore)
{
    ScopedEnv data("XDG_DATA_HOME", "/x/data");
    ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
    paths::overrideForTesting("/srv/t/data", "/srv/t/config");
    EXPECT_EQ(paths::dataFolder(), fs::path("/srv/t/data"));
    EXPECT_EQ(paths::configFolder(), fs::path("/srv/t/config"));
    // Empty paths clear the override, so the folders come from the environment again.
    paths::overrideForTesting({}, {});
    EXPECT_EQ(paths::dataFolder(), fs::path("/x/data/Tarnwell"));
    EXPECT_EQ(paths::configFolder(), fs::path("/x/config/Tarnwell"));
}

TEST(PathsTest, ComputingAPathCreatesNothing)
{
    // The process id keeps this name apart from other runs that share the temporary directory.
    const fs::path root = fs::temp_directory_path() / ("tarnwell-paths-" + std::to_string(::getpid()));
    ScopedEnv data("XDG_DATA_HOME", root.c_str());
    EXPECT_EQ(paths::dataFolder(), root / "Tarnwell");
    // The path was only computed, so neither root nor anything below it may exist.
    EXPECT_FALSE(fs::exists(root));
}

TEST(PathsTest, NewFoldersArePrivateWhateverTheUmask)
{
    // Umask 0 would leave folders at whatever mode was asked for, and 0277 would strip even the
    // owner's write bit. A 0700 result in every case shows the mode does not depend on the umask.
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        testing::TempFolder root;
        // The existing root is set to 0755 so the check below can show that a parent that already
        // exists keeps its mode.
        fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                         | fs::perms::others_read | fs::perms::others_exec);
        testing::ScopedUmask umask(mask);
        // $XDG_DATA_HOME itself may be missing: every level made goes 0700, the one above stays.
        const fs::path data = root.path() / "share" / "Tarnwell";
        paths::createPrivateFolders(data);
        EXPECT_EQ(testing::modeOf(root.path()), 0755u);
        EXPECT_EQ(testing::modeOf(root.path() / "share"), 0700u);
        EXPECT_EQ(testing::modeOf(data), 0700u);
        // A second call on folders that already exist must not throw.
        EXPECT_NO_THROW(paths::createPrivateFolders(data)); // already there
    }
}

// The config folder is as private as the data folder; the history holds nothing secret and
// is made as any file, under the user's umask.
TEST(PathsTest, FirstWritesMakeAPrivateConfigFolderAndAHistoryUnderTheUmask)
{
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        testing::TempFolder root;
        testing::ScopedUmask umask(mask);
        const fs::path config = root.path() / "config" / "Tarnwell";
        // Setting one key is the first change, and it must create both missing folder levels above
        // the file.
        JsonFilePreferences(config / "preferences.json").set("tarnwell.network", std::string("polygon"));
        EXPECT_EQ(testing::modeOf(root.path() / "config"), 0700u);
        EXPECT_EQ(testing::modeOf(config), 0700u);
        EXPECT_EQ(testing::modeOf(config / "preferences.json"), 0600u);

        const fs::path history = root.path() / "data" / "history.json";
        // The empty history saves without error (nullopt) even though the "data" folder did not
        // exist yet.
        EXPECT_EQ(HistoryStore(history).save({}), std::nullopt);
        // Under 022 this is 0644 and under 077 it is 0600: the history file follows the umask,
        // unlike preferences.json with its fixed 0600.
        EXPECT_EQ(testing::modeOf(history), 0666u & ~mask);
    }
}

TEST(PathsTest, StartMakesAnOpenDataFolderPrivateAndLeavesItsFilesAlone)
{
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        testing::TempFolder root;
        const fs::path data = root.path() / "Tarnwell";
        {
            // Umask 0 during setup, so the modes given to mkdir and permissions are exactly the
            // modes on disk.
            testing::ScopedUmask open(0);
            ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
            testing::writeFile(data / "history.json", "[]");
            fs::permissions(data / "history.json", fs::perms(0644));
            testing::writeFile(data / "vault.json", "{}");
            fs::permissions(data / "vault.json", fs::perms(0600));
            ASSERT_EQ(::mkdir((data / "inner").c_str(), 0755), 0);
        }
        testing::ScopedUmask umask(mask);
        // Only the data folder is tightened, to 0700. The files and the inner folder keep 0644,
        // 0600 and 0755, and the history's content is unchanged.
        paths::prepareDataFolder(data);
        EXPECT_EQ(testing::modeOf(data), 0700u);
        EXPECT_EQ(testing::modeOf(data / "history.json"), 0644u);
        EXPECT_EQ(testing::modeOf(data / "vault.json"), 0600u);
        EXPECT_EQ(testing::modeOf(data / "inner"), 0755u);
        EXPECT_EQ(testing::readFile(data / "history.json"), "[]");

        // A first start makes it.
        const fs::path fresh = root.path() / "fresh" / "Tarnwell";
        // Both levels are missing here, and prepareDataFolder must create them.
        paths::prepareDataFolder(fresh);
        EXPECT_EQ(testing::modeOf(fresh), 0700u);
    }
}

TEST(PathsTest, AFileWhereTheFolderShouldBeIsAFailure)
{
    testing::TempFolder root;
    testing::writeFile(root.path() / "Tarnwell", "not a folder");
    // A plain file where a folder should be makes both functions throw filesystem_error, and
    // neither may replace or change the file.
    EXPECT_THROW(paths::prepareDataFolder(root.path() / "Tarnwell"), fs::filesystem_error);
    EXPECT_THROW(paths::createPrivateFolders(root.path() / "Tarnwell" / "below"), fs::filesystem_error);
    EXPECT_EQ(testing::readFile(root.path() / "Tarnwell"), "not a folder");
}

} // namespace
} // namespace tarnwell
