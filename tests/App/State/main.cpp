#include "App/State/LiveFrames.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

// The central state resumes its work through the Qt event loop, so the tests need one.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // No background call may outlive the objects it uses.
    QThreadPool::globalInstance()->waitForDone();
    // Nor may a coroutine of a state that is gone: what its frame holds is freed and wiped.
    tarnwell::LiveFrames::finishAll();
    return result;
}
