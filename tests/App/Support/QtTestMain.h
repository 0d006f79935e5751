#pragma once

#include "App/State/LiveFrames.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace tarnwell::testing {

enum class Scene { anyRenderer, software };

// A main for test folders that need an event loop and Qt Quick: one application object,
// no display needed (test discovery runs these binaries outside ctest's environment too).
// `Scene::software` draws without a GPU, for screens whose pictures the tests read back.
inline int runWithQt(int argc, char** argv, Scene scene = Scene::anyRenderer)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (scene == Scene::software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // What the central state started ends before the application does (and frees what it holds).
    LiveFrames::finishAll();
    return result;
}

} // namespace tarnwell::testing
