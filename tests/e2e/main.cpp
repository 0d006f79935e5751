#include "App/TarnwellApp.h"
#include "e2e/ClipboardReader.h"
#include "e2e/XvfbServer.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

// The suite draws in a real X server of its own; listing its cases needs none. Run as another
// program's clipboard reader, it joins the display it was started on.
int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], tarnwell::testing::clipboardReaderArgument) == 0)
        return tarnwell::testing::readClipboard(argc, argv);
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
    // The windows draw as the application's do.
    tarnwell::TarnwellApp::chooseRenderer();
    int result = 0;
    {
        QGuiApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
