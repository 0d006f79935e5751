/*
 * Replaces or creates a file so that readers see either the old contents or all of the new ones.
 * writeThrough drives each write: it creates a TemporaryFile with a random name beside the target,
 * writes, fsyncs and closes it, then renames it over the target or moves it in only if the target
 * is absent, and finally fsyncs the folder. A throw before the move leaves the temporary file to
 * its destructor, which removes it. Temporary names follow one pattern, so removeTemporaryFiles
 * can find and delete those left by a process that died mid-write.
 */
#include "Platform/AtomicFile.h"

#include "Platform/Random.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarnwell {
namespace {

// Atomic, so a hook set from a test thread is read by a writing thread without a data race.
std::atomic<detail::AtomicWriteHook> testHook{nullptr};

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error)
{
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

std::filesystem::path folderOf(const std::filesystem::path& target)
{
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

// Six random bytes give the 12 hex digits of every temporary name.
constexpr std::size_t suffixBytes = 6;

// For target "vault.json" the prefix is ".vault.json.tmp-"; the leading dot keeps it out of
// ordinary listings.
std::string temporaryPrefix(const std::filesystem::path& target) { return "." + target.filename().string() + ".tmp-"; }

// Each byte becomes two lower-case hex digits, high nibble first, the form isTemporaryFileName
// accepts.
std::string randomSuffix()
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t byte : randomBytes(suffixBytes)) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// A new file beside the target; closed and removed again unless the rename got through.
class TemporaryFile {
public:
    TemporaryFile(const std::filesystem::path& target, mode_t mode) : target_(target)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            path_ = folderOf(target) / (temporaryPrefix(target) + randomSuffix());
            // O_EXCL makes creation fail rather than open a file already there. A name collision
            // is retried with a new suffix up to 16 times; any other error throws at once.
            fd_ = ::open(path_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
            if (fd_ >= 0) return;
            if (errno != EEXIST) fail("Could not create the file", target, errno);
        }
        fail("Could not create a temporary file", target, EEXIST);
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0) ::close(fd_);
        // Without keep(), a failure anywhere after creation removes the half-written file.
        if (!kept_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const noexcept { return fd_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    // What failures name: the file the caller asked for, not our hidden temporary one.
    const std::filesystem::path& target() const noexcept { return target_; }
    int close() noexcept
    {
        // fd_ is reset even when close fails, so the destructor never closes the descriptor a
        // second time.
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }
    void keep() noexcept { kept_ = true; }

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool kept_ = false;
};

void writeAll(const TemporaryFile& file, ByteView contents)
{
    const std::uint8_t* data = contents.data();
    std::size_t left = contents.size();
    // write may store fewer bytes than asked or be interrupted by a signal; the loop resumes at
    // the first unwritten byte until none are left.
    while (left > 0) {
        const ssize_t written = ::write(file.fd(), data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("Could not write the file", file.target(), errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void syncFolder(const std::filesystem::path& target)
{
    // Syncing the folder makes the rename or link itself survive a crash.
    const int fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The new contents are already in place; a folder that cannot be synced only weakens durability.
    static_cast<void>(::fsync(fd));
    ::close(fd);
}

// Moves the written file to `target` unless one is there, in one step: no other writer can
// slip in between a look and the move.
void moveIntoPlaceIfAbsent(TemporaryFile& temporary)
{
    const std::filesystem::path& target = temporary.target();
    // On success the temporary name has become the target, so keep() stops the destructor from
    // unlinking it.
    if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        temporary.keep();
        return;
    }
    const int error = errno;
    if (error == EEXIST) fail("A file is already there", target, EEXIST);
    // Only errors meaning this rename is unsupported fall back to link; any other failure throws.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) fail("Could not create the file", target, error);
    // A file system without that rename: a second name for the file, which fails as well when
    // the target exists; the temporary name goes with `temporary`.
    if (::link(temporary.path().c_str(), target.c_str()) != 0)
        fail(errno == EEXIST ? "A file is already there" : "Could not create the file", target, errno);
}

void writeThrough(const std::filesystem::path& target, ByteView contents, std::optional<mode_t> mode, bool replace)
{
    // A path such as "" or "dir/" names no file to write.
    if (target.empty() || !target.has_filename()) fail("Not a file path", target, EINVAL);
    TemporaryFile temporary(target, mode.value_or(0666));
    // The umask may have taken bits away (never added any), so the file was never more open than `mode`.
    if (mode && ::fchmod(temporary.fd(), *mode) != 0) fail("Could not set the file's permissions", target, errno);
    writeAll(temporary, contents);
    // The data must reach the disk before the rename makes it visible; otherwise a crash could
    // leave the target empty or partial.
    if (::fsync(temporary.fd()) != 0) fail("Could not write the file to disk", target, errno);
    if (temporary.close() != 0) fail("Could not write the file", target, errno);
    // Runs on the closed, complete temporary file, just before it would become visible.
    if (const auto hook = testHook.load()) hook(temporary.path());
    if (replace) {
        // rename replaces an existing target in one step, so readers see the old file or the new
        // one, never a mix.
        if (::rename(temporary.path().c_str(), target.c_str()) != 0) fail("Could not replace the file", target, errno);
        temporary.keep();
    } else {
        moveIntoPlaceIfAbsent(temporary);
    }
    syncFolder(target);
}

} // namespace

void writeFileAtomically(const std::filesystem::path& target, ByteView contents, std::optional<mode_t> mode)
{
    writeThrough(target, contents, mode, true);
}

void createFileAtomically(const std::filesystem::path& target, ByteView contents, std::optional<mode_t> mode)
{
    writeThrough(target, contents, mode, false);
}

bool isTemporaryFileName(const std::filesystem::path& target, std::string_view name) noexcept
{
    try {
        const std::string prefix = temporaryPrefix(target);
        // The name must be the prefix followed by exactly 12 characters, each 0-9 or a-f;
        // upper-case hex is refused.
        if (name.size() != prefix.size() + 2 * suffixBytes || name.substr(0, prefix.size()) != prefix) return false;
        for (const char c : name.substr(prefix.size()))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        return true;
    } catch (...) {
        return false;
    }
}

void removeTemporaryFiles(const std::filesystem::path& target, std::error_code& error) noexcept
{
    error.clear();
    if (target.empty() || !target.has_filename()) return;
    try {
        std::error_code listing;
        std::filesystem::directory_iterator entries(folderOf(target), listing);
        if (listing) {
            // No folder, no leftovers; any other reason to be unable to look is a failure.
            if (listing != std::errc::no_such_file_or_directory && listing != std::errc::not_a_directory)
                error = listing;
            return;
        }
        for (const std::filesystem::directory_entry& entry : entries) {
            if (!isTemporaryFileName(target, entry.path().filename().string())) continue;
            std::error_code status;
            // is_regular_file follows symlinks, so a symlink to a regular file is ruled out
            // separately.
            if (!entry.is_regular_file(status) || entry.is_symlink(status)) continue;
            // A file already gone, perhaps removed by another cleanup, is not a failure. Only the
            // first real error is kept, and the loop goes on.
            if (::unlink(entry.path().c_str()) != 0 && errno != ENOENT && !error)
                error.assign(errno, std::system_category());
        }
    } catch (const std::filesystem::filesystem_error& failure) {
        if (!error) error = failure.code();
    } catch (...) {
        // Any other exception, such as a failed allocation, is reported as out of memory.
        if (!error) error = std::make_error_code(std::errc::not_enough_memory);
    }
}

void removeTemporaryFiles(const std::filesystem::path& target)
{
    std::error_code error;
    removeTemporaryFiles(target, error);
    if (error) throw std::filesystem::filesystem_error("Could not remove a leftover copy", target, error);
}

namespace detail {
// Passing a null hook turns the seam off again, since writeThrough calls only a non-null hook.
void setAtomicWriteHookForTesting(AtomicWriteHook hook) noexcept { testHook.store(hook); }
} // namespace detail

} // namespace tarnwell
