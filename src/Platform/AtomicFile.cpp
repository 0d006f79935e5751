#include "Platform/AtomicFile.h"

#include "Platform/Random.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarnwell {
namespace {

std::atomic<detail::AtomicWriteHook> testHook{nullptr};

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error)
{
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

std::filesystem::path folderOf(const std::filesystem::path& target)
{
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

std::string randomSuffix()
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t byte : randomBytes(6)) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// A new file beside the target; closed and removed again unless the rename got through.
class TemporaryFile {
public:
    TemporaryFile(const std::filesystem::path& target, mode_t mode)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            path_ = folderOf(target) / ("." + target.filename().string() + ".tmp-" + randomSuffix());
            fd_ = ::open(path_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
            if (fd_ >= 0) return;
            if (errno != EEXIST) fail("Could not create a temporary file", path_, errno);
        }
        fail("Could not create a temporary file", target, EEXIST);
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const noexcept { return fd_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    int close() noexcept
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }
    void keep() noexcept { kept_ = true; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool kept_ = false;
};

void writeAll(const TemporaryFile& file, ByteView contents)
{
    const std::uint8_t* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(file.fd(), data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("Could not write the file", file.path(), errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void syncFolder(const std::filesystem::path& target)
{
    const int fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The new contents are already in place; a folder that cannot be synced only weakens durability.
    static_cast<void>(::fsync(fd));
    ::close(fd);
}

} // namespace

void writeFileAtomically(const std::filesystem::path& target, ByteView contents, mode_t mode)
{
    if (target.empty() || !target.has_filename()) fail("Not a file path", target, EINVAL);
    TemporaryFile temporary(target, mode);
    // The umask may have taken bits away (never added any), so the file was never more open than `mode`.
    if (::fchmod(temporary.fd(), mode) != 0) fail("Could not set the file's permissions", temporary.path(), errno);
    writeAll(temporary, contents);
    if (::fsync(temporary.fd()) != 0) fail("Could not write the file to disk", temporary.path(), errno);
    if (temporary.close() != 0) fail("Could not write the file", temporary.path(), errno);
    if (const auto hook = testHook.load()) hook(temporary.path());
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) fail("Could not replace the file", target, errno);
    temporary.keep();
    syncFolder(target);
}

namespace detail {
void setAtomicWriteHookForTesting(AtomicWriteHook hook) noexcept
{
    testHook.store(hook);
}
} // namespace detail

} // namespace tarnwell
