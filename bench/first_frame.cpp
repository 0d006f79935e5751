// Cold start as a person meets it: from starting the application to its first frame on
// screen. Each iteration runs the real executable on a private X server (Xvfb) with fresh,
// empty data and configuration folders; TARNWELL_QUIT_AT_FIRST_FRAME makes it quit once the
// window has drawn, after a line on standard output that marks the frame. The figure is the
// time from starting the process to that line; the quit that follows is not counted.
// TARNWELL_BENCH_APP names another build's executable to time instead (one that marks its
// first frame the same way).
#include "e2e/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

#ifndef TARNWELL_APP_PATH
#define TARNWELL_APP_PATH "" // a build without the interface: only TARNWELL_BENCH_APP can name one
#endif

namespace {

std::string application()
{
    if (const char* other = std::getenv("TARNWELL_BENCH_APP")) return other;
    return TARNWELL_APP_PATH;
}

// One start of the application: the seconds from starting it to its first frame, which it
// marks with a line on standard output before it quits; a negative figure when it did not get
// there or did not exit cleanly.
double startOnce(const std::string& app, const std::vector<std::string>& environment)
{
    std::vector<char*> env;
    for (const auto& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    std::string name = app;
    char* argv[] = {name.data(), nullptr};
    int out[2];
    if (::pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, app.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return -1;
    }
    std::string said;
    char buffer[256];
    double seconds = -1;
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, std::size_t(n));
        if (seconds < 0 && said.find("first frame\n") != std::string::npos)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return seconds;
}

} // namespace

static void BM_StartToFirstFrame(benchmark::State& state)
{
    const std::string app = application();
    if (!std::filesystem::exists(app)) {
        state.SkipWithError(("no executable at " + app).c_str());
        return;
    }
    tarnwell::testing::XvfbServer display;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("tarnwell-start-" + std::to_string(::getpid()));
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("DISPLAY=") && !text.starts_with("QT_QPA_PLATFORM=") && !text.starts_with("XDG_"))
            environment.push_back(text);
    }
    environment.push_back("DISPLAY=" + display.display());
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("TARNWELL_QUIT_AT_FIRST_FRAME=1");
    environment.push_back("XDG_DATA_HOME=" + (root / "data").string());
    environment.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    environment.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
    for (auto _ : state) {
        state.PauseTiming();
        // No wallet yet (the onboarding's first screen); Qt's caches stay, as on a desktop.
        std::filesystem::remove_all(root / "data");
        std::filesystem::remove_all(root / "config");
        std::filesystem::create_directories(root / "runtime");
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
        state.ResumeTiming();
        const double seconds = startOnce(app, environment);
        if (seconds < 0) {
            state.SkipWithError("the application did not reach its first frame and quit");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_StartToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
