#include "e2e/XvfbServer.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

// The suite draws in a real X server of its own; listing its cases needs none.
int main(int argc, char** argv)
{
    // The allocator overwrites every block as it is freed, and keeps none in a per-thread cache
    // unwritten: a copy of a secret that a memory scan finds is then a live one
    // (SecretsInMemoryTest). The settings are read at start, hence the one new start here.
    if (!std::getenv("TARNWELL_E2E_SCRUBBED_HEAP")) {
        const char* before = std::getenv("GLIBC_TUNABLES");
        std::string tunables = "glibc.malloc.perturb=165:glibc.malloc.tcache_count=0";
        if (before && *before) tunables = std::string(before) + ":" + tunables;
        setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
        setenv("TARNWELL_E2E_SCRUBBED_HEAP", "1", 1);
        ::execv("/proc/self/exe", argv);
        // Without a new start the suite still runs; the memory scan may then count freed copies.
    }
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;

    std::unique_ptr<tarnwell::testing::XvfbServer> display;
    if (listing) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
        try {
            display = std::make_unique<tarnwell::testing::XvfbServer>();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        setenv("DISPLAY", display->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    int result = 0;
    {
        QGuiApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
