/*
 * Resolves the program's data and config folders from the XDG variables and the home folder,
 * unless tests have set overrides, which are guarded by a mutex. Nothing is cached, so every call
 * reads the environment again. createPrivateFolders makes a folder chain from the top down with
 * mode 0700. prepareDataFolder uses it, then tightens the folder's own mode when the folder
 * already existed with other bits.
 */
#include "Platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarnwell::paths {
namespace {

// Guards both overrides; the getters copy the path while holding the lock, so a concurrent
// overrideForTesting is never seen half done.
std::mutex overrideMutex;
std::filesystem::path dataOverride;
std::filesystem::path configOverride;

std::filesystem::path homeFolder()
{
    // A HOME that is set but empty counts as unset; then the password database is tried, and "/"
    // comes last so the result is never empty.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// The XDG rule: a relative or empty value is ignored in favour of the default.
std::filesystem::path xdgFolder(const char* variable, const std::filesystem::path& fallback)
{
    if (const char* value = std::getenv(variable); value && *value) {
        const std::filesystem::path path(value);
        // For example, XDG_DATA_HOME=data is relative and falls back to ~/.local/share.
        if (path.is_absolute()) return path;
    }
    return homeFolder() / fallback;
}

} // namespace

std::filesystem::path dataFolder()
{
    {
        std::lock_guard lock(overrideMutex);
        if (!dataOverride.empty()) return dataOverride;
    }
    // With HOME=/home/u and no XDG_DATA_HOME this gives /home/u/.local/share/Tarnwell.
    return xdgFolder("XDG_DATA_HOME", ".local/share") / "Tarnwell";
}

std::filesystem::path configFolder()
{
    {
        std::lock_guard lock(overrideMutex);
        if (!configOverride.empty()) return configOverride;
    }
    return xdgFolder("XDG_CONFIG_HOME", ".config") / "Tarnwell";
}

void createPrivateFolders(const std::filesystem::path& folder)
{
    // An empty path has nothing to create.
    if (folder.empty()) return;
    std::error_code error;
    // With the error_code overload, a status that cannot be read counts as missing, so the mkdir
    // below reports the problem.
    const auto status = std::filesystem::status(folder, error);
    if (std::filesystem::is_directory(status)) return;
    if (std::filesystem::exists(status))
        throw std::filesystem::filesystem_error("Not a folder", folder,
                                                std::make_error_code(std::errc::not_a_directory));
    const auto parent = folder.parent_path();
    // Parents are made first, so /a/b/c creates /a, then /a/b, then /a/b/c; the root is its own
    // parent, which ends the recursion.
    if (!parent.empty() && parent != folder) createPrivateFolders(parent);
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // errno is saved at once because the is_directory call below may change it.
        const int reason = errno;
        // Someone else made it meanwhile: fine, as long as it is a folder.
        if (reason == EEXIST && std::filesystem::is_directory(folder, error)) return;
        throw std::filesystem::filesystem_error("Could not create the folder", folder,
                                                std::error_code(reason, std::system_category()));
    }
    // The umask may have taken the owner's own bits too.
    if (::chmod(folder.c_str(), 0700) != 0)
        throw std::filesystem::filesystem_error("Could not set the folder's permissions", folder,
                                                std::error_code(errno, std::system_category()));
}

void prepareDataFolder(const std::filesystem::path& folder)
{
    createPrivateFolders(folder);
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0)
        throw std::filesystem::filesystem_error("Could not read the folder", folder,
                                                std::error_code(errno, std::system_category()));
    // The 07777 mask includes the setuid, setgid and sticky bits, so 0755 and 02700 are both reset
    // to 0700.
    if ((info.st_mode & 07777) == 0700) return;
    if (::chmod(folder.c_str(), 0700) != 0)
        throw std::filesystem::filesystem_error("Could not set the folder's permissions", folder,
                                                std::error_code(errno, std::system_category()));
}

void overrideForTesting(const std::filesystem::path& data, const std::filesystem::path& config)
{
    std::lock_guard lock(overrideMutex);
    // Both are replaced together under the lock.
    dataOverride = data;
    configOverride = config;
}

} // namespace tarnwell::paths
