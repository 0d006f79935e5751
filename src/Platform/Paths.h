#pragma once

#include <filesystem>

namespace tarnwell::paths {

// $XDG_DATA_HOME/Tarnwell (default ~/.local/share/Tarnwell): vault, history, caches, wallet stores.
std::filesystem::path dataFolder();
// $XDG_CONFIG_HOME/Tarnwell (default ~/.config/Tarnwell): preferences.json.
std::filesystem::path configFolder();
// Tests point both somewhere else; an empty path restores the defaults.
void overrideForTesting(const std::filesystem::path& data, const std::filesystem::path& config);

} // namespace tarnwell::paths
