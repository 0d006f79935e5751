#include <QGuiApplication>
#include <QQuickWindow>
#include <gtest/gtest.h>

// The screens resume their work through the Qt event loop and draw into offscreen windows.
int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
