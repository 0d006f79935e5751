#include <QGuiApplication>
#include <QQuickWindow>
#include <gtest/gtest.h>

// The screens resume their work through the Qt event loop and draw into offscreen windows.
int main(int argc, char** argv)
{
    // Also when the test list is read, which happens without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
