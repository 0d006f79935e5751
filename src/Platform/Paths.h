#pragma once

#include <filesystem>

namespace tarnwell::paths {

// $XDG_DATA_HOME/Tarnwell (default ~/.local/share/Tarnwell): vault, history, caches, wallet stores.
std::filesystem::path dataFolder();
// $XDG_CONFIG_HOME/Tarnwell (default ~/.config/Tarnwell): preferences.json.
std::filesystem::path configFolder();
// Creates `folder` and every missing folder above it, each readable by its owner only (0700),
// whatever the umask. Folders that exist are left as they are. Throws filesystem_error, for
// instance when a file stands where a folder should be.
void createPrivateFolders(const std::filesystem::path& folder);
// At start: the data folder exists and only its owner may list or enter it (0700), also when an
// earlier version made it 0755. The files inside keep their own modes.
void prepareDataFolder(const std::filesystem::path& folder);

// Tests point both somewhere else; an empty path restores the defaults.
void overrideForTesting(const std::filesystem::path& data, const std::filesystem::path& config);

} // namespace tarnwell::paths
