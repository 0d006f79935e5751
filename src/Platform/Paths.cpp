#include "Platform/Paths.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace tarnwell::paths {
namespace {

std::mutex overrideMutex;
std::filesystem::path dataOverride;
std::filesystem::path configOverride;

std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// The XDG rule: a relative or empty value is ignored in favour of the default.
std::filesystem::path xdgFolder(const char* variable, const std::filesystem::path& fallback)
{
    if (const char* value = std::getenv(variable); value && *value) {
        const std::filesystem::path path(value);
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

void overrideForTesting(const std::filesystem::path& data, const std::filesystem::path& config)
{
    std::lock_guard lock(overrideMutex);
    dataOverride = data;
    configOverride = config;
}

} // namespace tarnwell::paths
