#include "Platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

// Sets (or clears) an environment variable for one test and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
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
    const std::vector<Case> cases = {
        {"/x/data", "/x/config", "/x/data/Tarnwell", "/x/config/Tarnwell"},
        {nullptr, nullptr, "/home/u/.local/share/Tarnwell", "/home/u/.config/Tarnwell"},
        {"", "", "/home/u/.local/share/Tarnwell", "/home/u/.config/Tarnwell"},
        {"relative/data", "rel", "/home/u/.local/share/Tarnwell", "/home/u/.config/Tarnwell"},
    };
    ScopedEnv home("HOME", "/home/u");
    for (const auto& c : cases) {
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
    paths::overrideForTesting("/tmp/t/data", "/tmp/t/config");
    EXPECT_EQ(paths::dataFolder(), fs::path("/tmp/t/data"));
    EXPECT_EQ(paths::configFolder(), fs::path("/tmp/t/config"));
    paths::overrideForTesting({}, {});
    EXPECT_EQ(paths::dataFolder(), fs::path("/x/data/Tarnwell"));
    EXPECT_EQ(paths::configFolder(), fs::path("/x/config/Tarnwell"));
}

TEST(PathsTest, ComputingAPathCreatesNothing)
{
    const fs::path root = fs::temp_directory_path() / ("tarnwell-paths-" + std::to_string(::getpid()));
    ScopedEnv data("XDG_DATA_HOME", root.c_str());
    EXPECT_EQ(paths::dataFolder(), root / "Tarnwell");
    EXPECT_FALSE(fs::exists(root));
}

} // namespace
} // namespace tarnwell
