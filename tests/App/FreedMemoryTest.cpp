// The freed-memory wipe holds under glibc's allocator and stands aside under any other: a
// preloaded jemalloc, say, whose blocks glibc's free must never be handed. Each case runs in
// a process of its own, since the wipe, once on, stays on.
#include "App/FreedMemory.h"
#include "App/TarnwellApp.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarnwell {
namespace {

constexpr const char* childMark = "TARNWELL_FREED_MEMORY_CHILD";
constexpr const char* jemalloc = "/usr/lib/x86_64-linux-gnu/libjemalloc.so.2";

// Runs this program's `test` in a child with `preload` (if any) preloaded; true when it passed.
bool passesInAChild(const char* test, const std::string& preload)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with(std::string(childMark) + "=") && !text.starts_with("LD_PRELOAD="))
            environment.emplace_back(text);
    }
    environment.push_back(std::string(childMark) + "=1");
    if (!preload.empty()) environment.push_back("LD_PRELOAD=" + preload);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string filter = std::string("--gtest_filter=FreedMemory.") + test;
    char* args[] = {const_cast<char*>("test_App"), filter.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        ::execve("/proc/self/exe", args, envp.data());
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a start does to the allocator, then the work of a process: blocks of every size freed,
// grown and shrunk, by C, C++ and Qt.
void startAndAllocate()
{
    TarnwellApp::protectProcess();
    for (std::size_t size = 1; size < (1u << 20); size = size * 3 + 1) {
        char* block = static_cast<char*>(std::malloc(size));
        ASSERT_TRUE(block);
        std::memset(block, 'x', size);
        block = static_cast<char*>(std::realloc(block, size * 2));
        ASSERT_TRUE(block);
        block = static_cast<char*>(std::realloc(block, size / 2 + 1));
        ASSERT_TRUE(block);
        std::free(block);
        std::vector<int> numbers(size);
        QString text(qsizetype(size % 5000), QLatin1Char('y'));
        text.append(QStringLiteral("secret"));
    }
    std::free(std::realloc(nullptr, 16));
}

TEST(FreedMemory, HoldsUnderGlibc)
{
    if (!std::getenv(childMark)) {
        EXPECT_TRUE(passesInAChild("HoldsUnderGlibc", ""));
        return;
    }
    startAndAllocate();
#if defined(TARNWELL_SANITIZER_ALLOCATOR)
    EXPECT_FALSE(freedMemoryIsWiped());
#else
    EXPECT_TRUE(freedMemoryIsWiped());
#endif
}

TEST(FreedMemory, StandsAsideUnderAnotherAllocator)
{
    if (!std::getenv(childMark)) {
        if (!std::filesystem::exists(jemalloc)) GTEST_SKIP() << "libjemalloc2 is missing (scripts/install-deps)";
#if defined(TARNWELL_SANITIZER_ALLOCATOR)
        GTEST_SKIP() << "a sanitizer's allocator comes first";
#endif
        EXPECT_TRUE(passesInAChild("StandsAsideUnderAnotherAllocator", jemalloc));
        return;
    }
    startAndAllocate();
    EXPECT_FALSE(freedMemoryIsWiped());
}

} // namespace
} // namespace tarnwell
