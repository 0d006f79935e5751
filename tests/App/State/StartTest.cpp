// What the application does to its data folder when it starts.
#include "App/TarnwellApp.h"
#include "Platform/Paths.h"
#include "fakes/TempFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

// Points the default locations at `data` and `config` for one test.
struct DefaultFolders {
    // Overrides the default data and config folders for this object's lifetime. The destructor
    // resets them with empty paths, so later tests get the real defaults.
    DefaultFolders(const fs::path& data, const fs::path& config) { paths::overrideForTesting(data, config); }
    ~DefaultFolders() { paths::overrideForTesting({}, {}); }
};

// Sets the permission bits after writing, so the file's mode is exactly mode whatever the umask
// is.
void writeWithMode(const fs::path& path, const std::string& contents, mode_t mode)
{
    writeFile(path, contents);
    fs::permissions(path, fs::perms(mode));
}

TEST(AppStartTest, MakesTheDataFolderPrivateAndRemovesOnlyOurLeftovers)
{
    // Leftovers are dotted temp names with a twelve-hex-digit suffix. A name like
    // .vault.json.tmp-notours and every other file must survive.
    const std::set<std::string> leftovers = {".vault.json.tmp-00112233aabb", ".history.json.tmp-0123456789ab",
                                             ".prices.json.tmp-ffeeddccbbaa"};
    const std::set<std::string> kept = {
        "vault.json", "history.json", "prices.json", "notes.txt", ".vault.json.tmp-notours", "btcwallet-signet.sqlite"};
    // Runs once under a permissive umask and once under a strict one; the folder must end up at
    // 0700 in both.
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        TempFolder root;
        const fs::path data = root.path() / "Tarnwell";
        {
            // A zero umask lets mkdir give the folder exactly 0755, readable by group and others.
            testing::ScopedUmask open(0);
            ASSERT_EQ(::mkdir(data.c_str(), 0755), 0); // as an earlier version left it
        }
        writeWithMode(data / "vault.json", "{}", 0600);
        writeWithMode(data / "history.json", "[]", 0644);
        writeWithMode(data / "prices.json", "{}", 0644);
        for (const auto& name : kept)
            if (!fs::exists(data / name)) writeWithMode(data / name, "other", 0644);
        for (const auto& name : leftovers) writeWithMode(data / name, "cut short", 0600);

        testing::ScopedUmask umask(mask);
        {
            DefaultFolders folders(data, root.path() / "config");
            // Making the state is what tightens the folder and deletes the leftovers. vault.json
            // exists, so the state starts Locked.
            const auto state = TarnwellApp::makeState();
            EXPECT_EQ(state->phase(), AppState::Phase::Locked);
        }
        // Only the folder's mode changes; the files inside keep 0600 and 0644.
        EXPECT_EQ(testing::modeOf(data), 0700u);
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(data)) found.insert(entry.path().filename().string());
        EXPECT_EQ(found, kept);
        // The files keep their own modes.
        EXPECT_EQ(testing::modeOf(data / "vault.json"), 0600u);
        EXPECT_EQ(testing::modeOf(data / "history.json"), 0644u);
        EXPECT_EQ(readFile(data / "notes.txt"), "other");
    }
}

TEST(AppStartTest, RemovesWhatACutShortSaveOfThePreferencesLeft)
{
    TempFolder root;
    const fs::path config = root.path() / "config";
    fs::create_directories(config);
    writeFile(config / "preferences.json", "{}");
    // The same cleanup runs in the config folder. The hex-suffixed partial file is removed, while
    // the notours one and preferences.json stay.
    writeFile(config / ".preferences.json.tmp-0123456789ab", "{\"half");
    writeFile(config / ".preferences.json.tmp-notours", "other");
    {
        DefaultFolders folders(root.path() / "data", config);
        const auto state = TarnwellApp::makeState();
    }
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(config)) found.insert(entry.path().filename().string());
    EXPECT_EQ(found, (std::set<std::string>{"preferences.json", ".preferences.json.tmp-notours"}));
}

TEST(AppStartTest, AFirstStartMakesAPrivateDataFolder)
{
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        TempFolder root;
        const fs::path data = root.path() / "share" / "Tarnwell";
        testing::ScopedUmask umask(mask);
        {
            DefaultFolders folders(data, root.path() / "config");
            const auto state = TarnwellApp::makeState();
            // No vault exists, so the state starts in Onboarding.
            EXPECT_EQ(state->phase(), AppState::Phase::Onboarding);
        }
        EXPECT_EQ(testing::modeOf(data), 0700u);
        // Both the share folder and Tarnwell are created, and each ends up at 0700 whatever the
        // umask.
        EXPECT_EQ(testing::modeOf(data.parent_path()), 0700u); // a missing $XDG_DATA_HOME is made private too
    }
}

} // namespace
} // namespace tarnwell::testing
