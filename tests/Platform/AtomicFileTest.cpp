/*
 * Tests the atomic file writers on POSIX. `writeFileAtomically` replaces a target through a
 * temporary copy in the same folder, `createFileAtomically` refuses to replace an existing file,
 * and `removeTemporaryFiles` and `isTemporaryFileName` find and clear leftover copies. A test
 * hook, set through `detail::setAtomicWriteHookForTesting`, runs after the temporary copy is
 * written and before it is moved into place. This lets the tests throw, write a rival file, or end
 * the process at that exact point. The crash tests fork a child that exits inside the hook, and
 * the parent then inspects the folder. The hook applies to the whole process, so tests clear it
 * again before going on.
 */
#include "Platform/AtomicFile.h"

#include "fakes/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwell {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

// Keeps only the permission and special bits (07777) and drops the file-type bits, so the result
// compares directly with octal modes. A failed stat records a test failure and yields 0.
mode_t modeOf(const fs::path& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// Entries come in `directory_iterator` order, which is unspecified; comparisons against more than
// one expected path sort the result first.
std::vector<fs::path> entries(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path());
    return out;
}

// Sets a umask for one test and puts the old one back.
struct Umask {
    // `umask` returns the previous mask, and the destructor restores it.
    explicit Umask(mode_t mask) : old(::umask(mask)) { }
    ~Umask() { ::umask(old); }
    mode_t old;
};

// Resets the write hook even when an assertion leaves the test early.
struct Hook {
    explicit Hook(detail::AtomicWriteHook hook) { detail::setAtomicWriteHookForTesting(hook); }
    ~Hook() { detail::setAtomicWriteHookForTesting(nullptr); }
};

TEST(AtomicFileTest, ModeIsHonouredWhateverTheUmask)
{
    testing::TempFolder folder;
    // With umask 077, a plain create would strip the group and other bits from 0644 and 0640. A
    // match under every mask therefore shows the requested mode is applied regardless of the
    // umask.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        Umask umask(mask);
        for (const mode_t mode : {mode_t(0600), mode_t(0644), mode_t(0640)}) {
            // The name is built from the decimal values: mask 022 (18) and mode 0600 (384) give
            // f18-384, so each pair writes its own file.
            const fs::path file = folder.path() / ("f" + std::to_string(mask) + "-" + std::to_string(mode));
            writeFileAtomically(file, std::string_view("data"), mode);
            EXPECT_EQ(modeOf(file), mode) << "umask " << mask << " mode " << mode;
            EXPECT_EQ(readFile(file), "data");
        }
    }
}

TEST(AtomicFileTest, ReplacesAnExistingFileAndLeavesNoTemporary)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "vault.json";
    // The first write is longer and more permissive, so the checks show that no old bytes remain
    // and that the new mode replaces the old one.
    writeFileAtomically(file, std::string_view("old contents that are longer"), 0644);
    writeFileAtomically(file, std::string_view("new"), 0600);
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(modeOf(file), 0600u);
    // A single entry shows the temporary copy was renamed into place, not left beside the target.
    EXPECT_EQ(entries(folder.path()), std::vector<fs::path>{file});
}

// A file that appears after the temporary copy was written, just before it is moved into place.
void somethingElseWritesTheTarget(const fs::path& temporary)
{
    // The hook is cleared first so that the nested `writeFileAtomically` call below does not run
    // this function again.
    detail::setAtomicWriteHookForTesting(nullptr); // once
    // The temporary copy lives in the target's folder, so this creates the target just before
    // `createFileAtomically` moves its own copy into place.
    writeFileAtomically(temporary.parent_path() / "vault.json", std::string_view("theirs"), 0600);
}

TEST(AtomicFileTest, CreatingNeverReplacesAFile)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "vault.json";
    createFileAtomically(file, std::string_view("first"), 0600);
    EXPECT_EQ(readFile(file), "first");
    EXPECT_EQ(modeOf(file), 0600u);

    const struct {
        const char* name;
        std::function<void()> before;
        std::string kept;
    } cases[] = {
        {"a file there", [] {}, "first"},
        {"a file that appears while writing",
         [&] {
             // With the target removed, it is absent when the write starts and appears only
             // through the hook, between writing and moving into place.
             fs::remove(file);
             detail::setAtomicWriteHookForTesting(&somethingElseWritesTheTarget);
         },
         "theirs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        try {
            // Both cases must throw `filesystem_error` with `file_exists` naming the target.
            // Reaching the next line means the target was replaced.
            createFileAtomically(file, std::string_view("mine"), 0600);
            ADD_FAILURE() << "replaced";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::file_exists);
            EXPECT_EQ(error.path1(), file);
        }
        // Cleared again in case the hook never ran, so it cannot fire in the next case.
        detail::setAtomicWriteHookForTesting(nullptr);
        EXPECT_EQ(readFile(file), c.kept);
        EXPECT_EQ(entries(folder.path()), std::vector<fs::path>{file}); // no temporary copy left
    }
}

TEST(AtomicFileTest, WritesBinaryAndLargeContents)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "blob";
    // 3 MiB plus 7 bytes. Since 31 is odd, i * 31 modulo 256 runs through all 256 byte values,
    // including NUL, so any text conversion or early stop at a zero byte would change the
    // contents.
    std::string contents(3 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 31);
    writeFileAtomically(file, asBytes(contents), 0600);
    EXPECT_TRUE(readFile(file) == contents);
    // An empty view then shrinks the existing file to zero bytes.
    writeFileAtomically(file, std::string_view(), 0600);
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(AtomicFileTest, FailureLeavesTheTargetUntouched)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "prefs.json";
    writeFileAtomically(file, std::string_view("original"), 0600);

    // Missing folder.
    EXPECT_THROW(writeFileAtomically(folder.path() / "missing" / "x", std::string_view("x")), fs::filesystem_error);
    // The target is a folder: the rename fails after the temporary file was written.
    const fs::path busy = folder.path() / "busy";
    fs::create_directory(busy);
    // The inner entry keeps the folder non-empty; checking it afterwards shows the failed write
    // removed nothing.
    fs::create_directory(busy / "inside");
    EXPECT_THROW(writeFileAtomically(busy, std::string_view("x")), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(busy / "inside"));
    // A failure between writing and renaming.
    {
        // Throws in the gap between writing and renaming; the `Hook` guard clears it at the end of
        // the block, even though the throw leaves the write early.
        Hook hook([](const fs::path&) {
            throw fs::filesystem_error("disk gone", std::error_code(EIO, std::system_category()));
        });
        EXPECT_THROW(writeFileAtomically(file, std::string_view("replacement"), 0600), fs::filesystem_error);
    }
    EXPECT_EQ(readFile(file), "original");
    // Listed in sorted order, since busy sorts before prefs.json. No temporary copy from any of
    // the three failures may remain.
    const std::vector<fs::path> expected = {busy, file};
    auto found = entries(folder.path());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

TEST(AtomicFileTest, FolderWithoutWritePermissionFailsCleanly)
{
    // Root ignores folder write permission, so the write would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    testing::TempFolder folder;
    const fs::path file = folder.path() / "locked";
    writeFileAtomically(file, std::string_view("original"), 0600);
    // Read and search only: the folder allows no new entry, so not even the temporary copy can be
    // created.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(writeFileAtomically(file, std::string_view("new"), 0600), fs::filesystem_error);
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(readFile(file), "original");
}

TEST(AtomicFileTest, CrashBeforeTheRenameLeavesTheTargetAndNoReadableTemporary)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "vault.json";
    writeFileAtomically(file, std::string_view("original"), 0600);

    // Umask 0 removes nothing from new files, so any privacy of the leftover copy must come from
    // the mode the writer sets itself.
    Umask umask(0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // `_exit` ends the child at once, without unwinding or running destructors, which leaves
        // the folder as a crash would.
        detail::setAtomicWriteHookForTesting([](const fs::path&) { ::_exit(7); });
        try {
            writeFileAtomically(file, std::string_view("secret replacement"), 0600);
        } catch (...) {
        }
        ::_exit(0); // not reached when the hook runs
    }
    int status = 0;
    // `WIFEXITED` rules out death by a signal, and exit status 7 shows the hook ran rather than
    // the write completing.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7) << "the hook did not run";

    EXPECT_EQ(readFile(file), "original");
    int leftovers = 0;
    for (const auto& path : entries(folder.path())) {
        if (path == file) continue;
        ++leftovers;
        // The leftover copy holds the replacement text and must have no group or other permission
        // bits, even under umask 0.
        EXPECT_EQ(modeOf(path) & 077, 0u) << path;
    }
    // Exactly one leftover: the temporary copy from the interrupted write.
    EXPECT_EQ(leftovers, 1);
}

TEST(AtomicFileTest, FailuresNameTheTargetNotTheTemporaryFile)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "vault.json";
    // The target is a folder: the temporary file is written, the rename fails.
    fs::create_directory(file);
    fs::create_directory(file / "inside");
    try {
        writeFileAtomically(file, std::string_view("x"), 0600);
        ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.path1(), file);
        // The message must not contain the temporary-name marker ".tmp-", so the error mentions
        // only the path the caller gave.
        EXPECT_EQ(std::string(error.what()).find(".tmp-"), std::string::npos) << error.what();
    }
}

TEST(AtomicFileTest, RemovesOnlyItsOwnLeftoverTemporaryFiles)
{
    testing::TempFolder folder;
    const fs::path target = folder.path() / "vault.json";
    testing::writeFile(target, "the vault");
    // Names accepted as the writer's own: a leading dot, the target name, ".tmp-", then exactly
    // twelve lower-case hex digits.
    const std::vector<std::string> ours = {".vault.json.tmp-0123456789ab", ".vault.json.tmp-ffffffffffff"};
    const std::vector<std::string> others = {
        ".vault.json.tmp-0123456789a",   // 11 digits
        ".vault.json.tmp-0123456789abc", // 13 digits
        ".vault.json.tmp-0123456789AB",  // upper case: never written by us
        ".vault.json.tmp-0123456789ag",
        "vault.json.tmp-0123456789ab",    // not hidden
        ".history.json.tmp-0123456789ab", // another file's
        ".vault.json.bak",
        "notes.txt",
    };
    for (const auto& name : ours) testing::writeFile(folder.path() / name, "sealed copy");
    for (const auto& name : others) testing::writeFile(folder.path() / name, "keep me");
    // Named like ours but not a regular file: a folder, and a link whose target must survive.
    fs::create_directory(folder.path() / ".vault.json.tmp-aaaaaaaaaaaa");
    testing::writeFile(folder.path() / "elsewhere", "linked");
    // A link with a matching name. The link itself is kept as well as its target, so only regular
    // files are removed.
    fs::create_symlink(folder.path() / "elsewhere", folder.path() / ".vault.json.tmp-bbbbbbbbbbbb");

    for (const auto& name : ours) EXPECT_TRUE(isTemporaryFileName(target, name)) << name;
    for (const auto& name : others) EXPECT_FALSE(isTemporaryFileName(target, name)) << name;

    // Removes only regular files named like the writer's copies of this target; the folder, the
    // link and every other name stay.
    removeTemporaryFiles(target);
    // `symlink_status` does not follow links, so `exists` reports on the entry itself.
    for (const auto& name : ours) EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path() / name))) << name;
    for (const auto& name : others) EXPECT_EQ(readFile(folder.path() / name), "keep me") << name;
    EXPECT_EQ(readFile(target), "the vault");
    EXPECT_TRUE(fs::is_directory(folder.path() / ".vault.json.tmp-aaaaaaaaaaaa"));
    EXPECT_TRUE(fs::is_symlink(folder.path() / ".vault.json.tmp-bbbbbbbbbbbb"));
    EXPECT_EQ(readFile(folder.path() / "elsewhere"), "linked");

    // Nothing to do, or no folder at all, is no failure.
    EXPECT_NO_THROW(removeTemporaryFiles(target));
    // The `error_code` overload reports through `error`; a missing folder leaves it clear instead
    // of throwing.
    std::error_code error;
    removeTemporaryFiles(folder.path() / "missing" / "vault.json", error);
    EXPECT_FALSE(error);
}

TEST(AtomicFileTest, ATemporaryFileLeftByACrashIsFoundAndRemoved)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "history.json";
    // The child dies inside the hook, leaving a real temporary copy for the parent to find.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        detail::setAtomicWriteHookForTesting([](const fs::path&) { ::_exit(7); });
        try {
            writeFileAtomically(file, std::string_view("[]"));
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    const auto left = entries(folder.path());
    ASSERT_EQ(left.size(), 1u);
    // The one leftover must be recognised by `isTemporaryFileName`, which ties the names the
    // writer produces to the names the cleanup accepts.
    EXPECT_TRUE(isTemporaryFileName(file, left[0].filename().string())) << left[0];
    removeTemporaryFiles(file);
    // After cleanup the folder is empty, because the interrupted write never created the target.
    EXPECT_TRUE(entries(folder.path()).empty());
}

} // namespace
} // namespace tarnwell
