// What saves cut short by a crash leave beside the vault and the history, and that deleting
// the wallet, or the next start, takes them away.
#include "Chains/Ethereum/TransactionRecord.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileError.h"
#include "Platform/Preferences.h"
#include "Services/HistoryStore.h"
#include "Services/KeyManager.h"
#include "VaultTestSupport.h"
#include "support/TestPhrase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnwell;
using tarnwell::testing::readFile;
using tarnwell::testing::TempFolder;
using tarnwell::testing::testPhrase;
using tarnwell::testing::writeFile;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t fastRounds = 10000;
const std::string otherPhrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";
const std::string password = "vault password";

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

std::vector<TransactionRecord> records(int count)
{
    std::vector<TransactionRecord> out;
    for (int i = 0; i < count; ++i)
        out.push_back(TransactionRecord::make("0x" + std::to_string(i), Asset::native(), std::to_string(i + 1), "0xabc",
                                              EvmNetwork::baseSepolia, TransactionRecord::Status::pending,
                                              std::chrono::system_clock::now()));
    return out;
}

// The child's side of killSavingChild (a write hook is a plain function, so these are
// globals; they are set only in the child).
int progressWriter = -1;
int holdReader = -1;
const char* heldPrefix = nullptr;
int savesBeforeHold = 0;

void reportWrite(const fs::path& temporary)
{
    const bool held =
        heldPrefix != nullptr && temporary.filename().string().rfind(heldPrefix, 0) == 0 && --savesBeforeHold == 0;
    const char ping = held ? 'H' : 'w';
    static_cast<void>(!::write(progressWriter, &ping, 1));
    if (!held) return;
    // Written and synced, not yet renamed: wait here for the SIGKILL (the parent never writes).
    char never = 0;
    static_cast<void>(!::read(holdReader, &never, 1));
    ::_exit(3);
}

// Forks a child that saves in a loop (`save(round)`) and kills it with SIGKILL. With a prefix,
// the kill lands while the child's third write of such a temporary file sits written but not
// yet renamed; without one, once `writes` writes have reached their rename, wherever the child
// then is.
void killSavingChild(const std::function<void(int)>& save, const char* prefix, int writes = 0)
{
    int progress[2];
    int hold[2];
    ASSERT_EQ(::pipe(progress), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(progress[0]);
        ::close(hold[1]);
        progressWriter = progress[1];
        holdReader = hold[0];
        heldPrefix = prefix;
        savesBeforeHold = 3;
        detail::setAtomicWriteHookForTesting(&reportWrite);
        for (int round = 0;; ++round) {
            try {
                save(round);
            } catch (...) {
                ::_exit(4);
            }
        }
    }
    ::close(progress[1]);
    ::close(hold[0]);
    bool reached = false;
    for (int seen = 0; !reached;) {
        char ping = 0;
        if (::read(progress[0], &ping, 1) != 1) break; // the child died by itself
        reached = prefix ? ping == 'H' : ++seen == writes;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(progress[0]);
    ::close(hold[1]);
    ASSERT_TRUE(reached) << "the child stopped before the save";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

class LeftoversTest : public ::testing::Test {
protected:
    // Saves the vault (alternating phrases) and the history, as a wallet in use does.
    void saveRound(int round)
    {
        manager.saveWallet(round % 2 == 0 ? testPhrase : otherPhrase, password);
        if (const auto failure = store.save(records(round % 5 + 1))) throw std::runtime_error(*failure);
    }
    // Kills one child mid vault save and one mid history save: each leaves its temporary file.
    void crashTwice()
    {
        killSavingChild([this](int round) { saveRound(round); }, ".vault.json.tmp-");
        killSavingChild([this](int round) { saveRound(round); }, ".history.json.tmp-");
    }
    std::vector<fs::path> leftovers() const
    {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (isTemporaryFileName(vault, entry.path().filename().string())
                || isTemporaryFileName(history, entry.path().filename().string()))
                out.push_back(entry.path());
        return out;
    }

    TempFolder folder;
    fs::path vault = folder / "vault.json";
    fs::path history = folder / "history.json";
    KeyManager manager{vault, fastRounds};
    HistoryStore store{history};
};

} // namespace

TEST_F(LeftoversTest, ACrashMidSaveLeavesACompleteSealedVault)
{
    crashTwice();
    const auto left = leftovers();
    ASSERT_EQ(left.size(), 2u);
    for (const auto& path : left) {
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        if (isTemporaryFileName(vault, path.filename().string())) {
            EXPECT_EQ(info.st_mode & 077, 0u); // never readable by others
            // Why it must go: it opens with the password like the vault itself.
            EXPECT_EQ(KeyManager(path, fastRounds).unlock(password).address,
                      "0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
        } else {
            EXPECT_EQ(HistoryStore(path).load().size(), 3u); // the third round's records, never renamed
        }
    }
}

TEST_F(LeftoversTest, DeletingTheWalletLeavesNothing)
{
    crashTwice();
    writeFile(folder / "prices.json", "{}"); // not the wallet's: it stays
    ASSERT_EQ(leftovers().size(), 2u);
    // The two calls the app's "Delete wallet" makes: the vault's removal, then the history's.
    manager.deleteVault();
    store.clear();
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"prices.json"});
    EXPECT_EQ(readFile(folder / "prices.json"), "{}");
}

TEST_F(LeftoversTest, DeletingAfterAKillAnywhereLeavesNothing)
{
    // The kill lands wherever the child is once that many writes were made: any step of either save.
    for (const int writes : {1, 4, 7, 10}) {
        SCOPED_TRACE(writes);
        killSavingChild([this](int round) { saveRound(round); }, nullptr, writes);
        manager.deleteVault();
        store.clear();
        EXPECT_TRUE(namesIn(folder.path()).empty());
    }
}

TEST_F(LeftoversTest, TheNextStartRemovesLeftoversAndKeepsTheWallet)
{
    crashTwice();
    const std::string vaultBefore = readFile(vault);
    const std::string historyBefore = readFile(history);
    // Files that only look alike are not ours.
    writeFile(folder / ".vault.json.tmp-keep", "x");
    writeFile(folder / ".vault.json.tmp-0123456789AB", "x");
    writeFile(folder / "vault.json.bak", "x");

    KeyManager(vault, fastRounds).removeLeftoverFiles();
    HistoryStore(history).removeLeftoverFiles();
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"vault.json", "history.json", ".vault.json.tmp-keep",
                                                             ".vault.json.tmp-0123456789AB", "vault.json.bak"}));
    EXPECT_EQ(readFile(vault), vaultBefore);
    EXPECT_EQ(readFile(history), historyBefore);
    EXPECT_FALSE(manager.unlock(password).address.empty());
}

TEST_F(LeftoversTest, ALeftoverThatCannotBeRemovedStopsTheDeletion)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    // A leftover in a folder we may not change cannot be removed: the deletion then fails in our
    // words, and the vault stays.
    killSavingChild([this](int round) { saveRound(round); }, ".vault.json.tmp-");
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        manager.deleteVault();
        ADD_FAILURE() << "no failure";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "The wallet could not be deleted: Permission denied.");
    }
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_TRUE(manager.hasVault());
}

// A kill between the synced temporary file and its rename, or anywhere else in a save, leaves
// each file as the last save that got through wrote it, whole: never a mix, never empty.
TEST_F(LeftoversTest, AKillMidSaveLeavesTheOldOrTheNewFileWhole)
{
    const fs::path preferencesFile = folder / "preferences.json";
    struct Case {
        const char* name;
        fs::path file;
        std::function<void(int)> save;
        // Whether the file is complete and one that a save (or the first, parent's one) wrote.
        std::function<bool()> wholeAndKnown;
    };
    const auto keyOf = [](int round) { return "tarnwell.round." + std::to_string(round % 3); };
    const std::vector<Case> cases = {
        {"vault", vault, [this](int round) { manager.saveWallet(round % 2 == 0 ? testPhrase : otherPhrase, password); },
         [this] {
             const auto address = KeyManager(vault, fastRounds).unlock(password).address;
             return !address.empty();
         }},
        {"history", history,
         [this](int round) {
             if (const auto failure = store.save(records(round % 5 + 1))) throw std::runtime_error(*failure);
         },
         [this] {
             const auto doc = nlohmann::json::parse(readFile(history), nullptr, false);
             return doc.is_array() && doc.size() >= 1 && doc.size() <= 5
                 && HistoryStore(history).load().size() == doc.size();
         }},
        {"preferences", preferencesFile,
         [&](int round) { JsonFilePreferences(preferencesFile).set(keyOf(round), std::int64_t(round)); },
         [&] {
             const auto doc = nlohmann::json::parse(readFile(preferencesFile), nullptr, false);
             if (!doc.is_object() || doc.empty()) return false;
             for (const auto& [key, value] : doc.items())
                 if (key.rfind("tarnwell.round.", 0) != 0 || !value.is_number_integer()) return false;
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.save(100); // the old file
        const std::string prefix = "." + c.file.filename().string() + ".tmp-";
        // Held at the seam between the synced temporary file and the rename: the file is the
        // second save's, the third stays a temporary file.
        killSavingChild(c.save, prefix.c_str());
        EXPECT_TRUE(c.wholeAndKnown());
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (isTemporaryFileName(c.file, entry.path().filename().string())) left.push_back(entry.path());
        ASSERT_EQ(left.size(), 1u);
        // Wherever else the kill lands.
        for (const int writes : {1, 2, 5}) {
            SCOPED_TRACE(writes);
            killSavingChild(c.save, nullptr, writes);
            EXPECT_TRUE(c.wholeAndKnown());
        }
    }
    // What the next start runs takes the vault's and the history's leftovers away and keeps both.
    const std::string vaultBefore = readFile(vault);
    const std::string historyBefore = readFile(history);
    KeyManager(vault, fastRounds).removeLeftoverFiles();
    HistoryStore(history).removeLeftoverFiles();
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(readFile(vault), vaultBefore);
    EXPECT_EQ(readFile(history), historyBefore);
    // The preferences' leftovers have the same form, so the same clean-up removes them.
    removeTemporaryFiles(preferencesFile);
    for (const auto& entry : fs::directory_iterator(folder.path()))
        EXPECT_FALSE(isTemporaryFileName(preferencesFile, entry.path().filename().string())) << entry.path();
}
