#include <QGuiApplication>
#include <gtest/gtest.h>

// The screens need a GUI application and its event loop (offscreen).
int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
