// Starting the application while it runs on the same data folder opens a window of the running
// one and ends, so one process alone writes the vault, history, preferences and databases. The
// cases start the real executable on the suite's X server, each over folders of its own, and
// see its windows' first frames as lines it writes (TARNWELL_MARK_WINDOWS).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

// A started executable and what it writes on standard output.
class Launch {
public:
    // `runtime` is its XDG_RUNTIME_DIR; none: root/run. `own` ("NAME=value") replaces what it
    // would inherit of those names.
    Launch(const fs::path& data, const fs::path& root, const fs::path& runtime = {},
           const std::vector<std::string>& own = {})
    {
        std::vector<std::string> environment;
        const auto replaced = [&own](const std::string& text) {
            return std::ranges::any_of(own, [&text](const std::string& entry) {
                return text.starts_with(entry.substr(0, entry.find('=') + 1));
            });
        };
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (!text.starts_with("XDG_") && !text.starts_with("TARNWELL_") && !replaced(text))
                environment.push_back(text);
        }
        environment.insert(environment.end(), own.begin(), own.end());
        environment.push_back("TARNWELL_MARK_WINDOWS=1");
        environment.push_back("XDG_DATA_HOME=" + data.string());
        environment.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
        environment.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
        environment.push_back("XDG_RUNTIME_DIR=" + (runtime.empty() ? root / "run" : runtime).string());
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string app = TARNWELL_APP_PATH;
        char* argv[] = {app.data(), nullptr};
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (::posix_spawn(&pid_, app.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    ~Launch()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // Reads until `line` appears; false when the process closed its output first (a minute
    // bounds a hang, not a race).
    bool readUntil(const std::string& line)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (said_.find(line + "\n") == std::string::npos) {
            if (!readSome(deadline)) return false;
        }
        return true;
    }

    // Reads to the end and reaps the process: its exit code, or -1 when a signal ended it or
    // it did not end within a minute.
    int exitCode()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (readSome(deadline)) { }
        if (pid_ <= 0) return -1;
        if (!ended_) {
            kill();
            return -1;
        }
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Ends it as a crash would: no chance to clear its lock or socket.
    void kill()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    const std::string& said() const { return said_; }

private:
    bool readSome(std::chrono::steady_clock::time_point deadline)
    {
        if (out_ < 0) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{out_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0) return false;
        char buffer[256];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        said_.append(buffer, std::size_t(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false; // its output closed: it has ended
    std::string said_;
};

class SecondLaunchTest : public ::testing::Test {
protected:
    SecondLaunchTest()
    {
        // Short: the socket's path must fit a socket address.
        root = fs::temp_directory_path() / ("tarnwell-launch-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
    }
    ~SecondLaunchTest() override { fs::remove_all(root); }

    fs::path root;
};

TEST_F(SecondLaunchTest, OpensAWindowOfTheRunningApplicationAndEnds)
{
    Launch first(root / "data", root);
    ASSERT_TRUE(first.readUntil("window 1 shown")) << first.said();

    Launch second(root / "data", root);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.said(), "") << "the second start showed a window of its own";
    EXPECT_TRUE(first.readUntil("window 2 shown")) << first.said();
    // And again: each later start gets its window.
    Launch third(root / "data", root);
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(first.readUntil("window 3 shown")) << first.said();

    // The lock and the socket are the user's alone.
    const fs::path folder = root / "run" / "tarnwell";
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A later start hands over before it builds anything of a GUI: one that could reach no display
// at all still has the running one open its window.
TEST_F(SecondLaunchTest, ALaterStartNeedsNoDisplayOfItsOwn)
{
    Launch first(root / "data", root);
    ASSERT_TRUE(first.readUntil("window 1 shown")) << first.said();

    Launch second(root / "data", root, {}, {"DISPLAY=:9999", "QT_QPA_PLATFORM=xcb"});
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.said(), "") << "the second start showed a window of its own";
    EXPECT_TRUE(first.readUntil("window 2 shown")) << first.said();
}

// The sessions a person starts it from differ in their runtime folder (a terminal and an ssh
// session, cron): every start on one data folder meets the one running on it all the same.
TEST_F(SecondLaunchTest, AStartFromAnotherSessionOpensAWindowOfTheRunningOne)
{
    fs::create_directories(root / "run-2");
    fs::permissions(root / "run-2", fs::perms::owner_all);
    Launch first(root / "data", root);
    ASSERT_TRUE(first.readUntil("window 1 shown")) << first.said();

    Launch second(root / "data", root, root / "run-2");
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.said(), "") << "the second start showed a window of its own";
    EXPECT_TRUE(first.readUntil("window 2 shown")) << first.said();

    // Its socket gone, the running one cannot be reached: a later start ends, unanswered,
    // rather than run beside it.
    fs::remove_all(root / "run" / "tarnwell");
    Launch third(root / "data", root, root / "run-2");
    EXPECT_EQ(third.exitCode(), 1);
    EXPECT_EQ(third.said(), "") << "the third start showed a window of its own";
}

TEST_F(SecondLaunchTest, ACrashedRunKeepsNoStartOut)
{
    {
        Launch crashed(root / "data", root);
        ASSERT_TRUE(crashed.readUntil("window 1 shown")) << crashed.said();
        crashed.kill();
    }
    // Its lock and socket are still there...
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(root / "run" / "tarnwell")) left.push_back(entry.path());
    EXPECT_EQ(left.size(), 2u);

    // ...and the next start is the application all the same.
    Launch next(root / "data", root);
    EXPECT_TRUE(next.readUntil("window 1 shown")) << next.said();
    // A start on another data folder is an application of its own.
    Launch other(root / "other-data", root);
    EXPECT_TRUE(other.readUntil("window 1 shown")) << other.said();
    Launch again(root / "data", root);
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_TRUE(next.readUntil("window 2 shown")) << next.said();
    EXPECT_EQ(other.said(), "window 1 shown\n");
}

} // namespace
} // namespace tarnwell::testing
