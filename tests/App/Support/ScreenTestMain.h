#pragma once

#include <QGuiApplication>
#include <gtest/gtest.h>

// The screens resume their work through the Qt event loop and are drawn offscreen.
inline int runScreenTests(int argc, char** argv)
{
    // Also when the runner lists the tests without the offscreen setting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
