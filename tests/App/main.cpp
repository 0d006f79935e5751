#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

// Results come back through the Qt event loop, so the tests need one.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
