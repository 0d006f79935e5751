#pragma once

#include <QGuiApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace tarnwell::testing {

// A main for test folders that need an event loop and Qt Quick: one application object,
// no display needed (test discovery runs these binaries outside ctest's environment too).
inline int runWithQt(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace tarnwell::testing
