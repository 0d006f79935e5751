// The freed-memory wipe holds under glibc's allocator and stands aside under any other: a
// preloaded jemalloc, say, whose blocks glibc's free must never be handed. Each case runs in
// a process of its own, since the wipe, once on, stays on.
#include "App/FreedMemory.h"
#include "App/TarnwellApp.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tarnwell {
namespace {

constexpr const char* childMark = "TARNWELL_FREED_MEMORY_CHILD";
constexpr const char* jemalloc = "/usr/lib/x86_64-linux-gnu/libjemalloc.so.2";

// Runs this program's `test` in a child with `preload` (if any) preloaded; true when it passed.
bool passesInAChild(const char* test, const std::string& preload)
{
    return testing::passesInAChild(std::string("--gtest_filter=FreedMemory.") + test,
                                   {std::string(childMark) + "=1", "LD_PRELOAD=" + preload});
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
