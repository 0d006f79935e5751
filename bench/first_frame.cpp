// Cold start as a person meets it: from starting the application to its first frame on
// screen. Each iteration runs the real executable on a private X server (Xvfb) with fresh,
// empty data and configuration folders; TARNWELL_QUIT_AT_FIRST_FRAME makes it quit once the
// window has drawn, after a line on standard output that marks the frame. The figure is the
// time from starting the process to that line; the quit that follows is not counted.
// A second start's figure is the time from starting the application again, while it runs, to
// the first frame of the window the running one opens for it (TARNWELL_MARK_WINDOWS marks it).
// TARNWELL_BENCH_APP names another build's executable to time instead (one that marks its
// frames the same way).
#include "e2e/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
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

// A started application, its standard output on a pipe of ours.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string said;
};

Child spawn(const std::string& app, const std::vector<std::string>& environment)
{
    std::vector<char*> env;
    for (const auto& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    std::string name = app;
    char* argv[] = {name.data(), nullptr};
    int out[2];
    if (::pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    Child child;
    const int spawned = ::posix_spawn(&child.pid, app.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return {};
    }
    child.out = out[0];
    return child;
}

// Reads the child's output until it holds `line`; false when the output ended first.
bool readUntil(Child& child, const std::string& line)
{
    char buffer[256];
    for (ssize_t n; child.said.find(line + "\n") == std::string::npos;) {
        if (child.out < 0 || (n = ::read(child.out, buffer, sizeof buffer)) <= 0) return false;
        child.said.append(buffer, std::size_t(n));
    }
    return true;
}

// Reads the child's output to its end and reaps it (killed first when `stop`): whether it
// exited with 0.
bool reaped(Child& child, bool stop = false)
{
    if (child.pid <= 0) return false;
    if (stop) ::kill(child.pid, SIGKILL);
    char buffer[256];
    if (child.out >= 0) {
        while (::read(child.out, buffer, sizeof buffer) > 0) { }
        ::close(child.out);
    }
    int status = 0;
    return ::waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double since(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// One start of the application: the seconds from starting it to its first frame, which it
// marks with a line on standard output before it quits; a negative figure when it did not get
// there or did not exit cleanly.
double startOnce(const std::string& app, const std::vector<std::string>& environment)
{
    const auto started = std::chrono::steady_clock::now();
    Child child = spawn(app, environment);
    const double seconds = readUntil(child, "first frame") ? since(started) : -1;
    return reaped(child) ? seconds : -1;
}

// A second start while the application runs: the seconds from starting it to the first frame
// of the window it has the running one open (marked on the running one's output); a negative
// figure when that window did not come or the second start did not exit cleanly.
double secondStartOnce(const std::string& app, const std::vector<std::string>& environment)
{
    Child running = spawn(app, environment);
    double seconds = -1;
    if (readUntil(running, "window 1 shown")) {
        const auto started = std::chrono::steady_clock::now();
        Child second = spawn(app, environment);
        if (readUntil(running, "window 2 shown")) seconds = since(started);
        if (!reaped(second)) seconds = -1;
    }
    reaped(running, true);
    return seconds;
}

// The application's environment on a private X server, over folders under `root`.
std::vector<std::string> environmentFor(const tarnwell::testing::XvfbServer& display, const std::filesystem::path& root)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("DISPLAY=") && !text.starts_with("QT_QPA_PLATFORM=") && !text.starts_with("XDG_")
            && !text.starts_with("TARNWELL_"))
            environment.push_back(text);
    }
    environment.push_back("DISPLAY=" + display.display());
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("XDG_DATA_HOME=" + (root / "data").string());
    environment.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    environment.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
    return environment;
}

// Each iteration is one figure of `once`, over folders of its own.
void timeStarts(benchmark::State& state, double (*once)(const std::string&, const std::vector<std::string>&),
                const std::string& mark)
{
    const std::string app = application();
    if (!std::filesystem::exists(app)) {
        state.SkipWithError(("no executable at " + app).c_str());
        return;
    }
    tarnwell::testing::XvfbServer display;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("tarnwell-start-" + std::to_string(::getpid()));
    std::vector<std::string> environment = environmentFor(display, root);
    environment.push_back(mark);
    for (auto _ : state) {
        state.PauseTiming();
        // No wallet yet (the onboarding's first screen); Qt's caches stay, as on a desktop.
        std::filesystem::remove_all(root / "data");
        std::filesystem::remove_all(root / "config");
        std::filesystem::remove_all(root / "runtime");
        std::filesystem::create_directories(root / "runtime");
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
        state.ResumeTiming();
        const double seconds = once(app, environment);
        if (seconds < 0) {
            state.SkipWithError("the application did not reach its window and end as it should");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(root);
}

// Every figure alike: 15 starts a repetition, three repetitions, their spread reported.
void countedAlike(benchmark::internal::Benchmark* figure)
{
    figure->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15)->Repetitions(3)->ReportAggregatesOnly(true);
}

} // namespace

static void BM_StartToFirstFrame(benchmark::State& state)
{
    timeStarts(state, startOnce, "TARNWELL_QUIT_AT_FIRST_FRAME=1");
}
BENCHMARK(BM_StartToFirstFrame)->Apply(countedAlike);

// A second start hands over to the running application, which opens a window: the time to
// that window's first frame. The application runs afresh for each figure, with one window.
static void BM_SecondStartToWindow(benchmark::State& state)
{
    timeStarts(state, secondStartOnce, "TARNWELL_MARK_WINDOWS=1");
}
BENCHMARK(BM_SecondStartToWindow)->Apply(countedAlike);

BENCHMARK_MAIN();
