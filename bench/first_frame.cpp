// Cold start as a person meets it: from starting the application to its first frame on
// screen. Each iteration runs the real executable on a private X server (Xvfb) with fresh,
// empty data and configuration folders; TARNWELL_QUIT_AT_FIRST_FRAME makes it quit once the
// window has drawn. Wall time of the whole process, start to exit (the quit itself is short).
// TARNWELL_BENCH_APP names another build's executable to time instead (an older commit, say).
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

// One start of the application up to its first frame; false when it did not exit cleanly.
bool startOnce(const std::string& app, const std::vector<std::string>& environment)
{
    std::vector<char*> env;
    for (const auto& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    std::string name = app;
    char* argv[] = {name.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, app.c_str(), nullptr, nullptr, argv, env.data()) != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
        if (!startOnce(app, environment)) {
            state.SkipWithError("the application did not reach its first frame and quit");
            break;
        }
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_StartToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(15)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
