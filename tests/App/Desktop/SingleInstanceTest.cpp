#include "App/Desktop/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest()
    {
        root = fs::temp_directory_path() / ("tarnwell-instance-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "run");
    }
    ~SingleInstanceTest() override { fs::remove_all(root); }

    QString runtime() const { return QString::fromStdString((root / "run").string()); }

    fs::path root;
};

// The lock and the socket sit in a folder only the user may enter, also when it was left open.
TEST_F(SingleInstanceTest, KeepsItsFolderPrivate)
{
    fs::create_directories(root / "run" / "tarnwell");
    fs::permissions(root / "run" / "tarnwell", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    SingleInstance instance(root / "data", runtime());
    EXPECT_EQ(instance.start(), SingleInstance::Start::First);
    EXPECT_EQ(fs::status(root / "run" / "tarnwell").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(QFile::exists(instance.lockPath()));
    EXPECT_TRUE(QFile::exists(instance.socketPath()));
}

// What a crashed run left, the lock of a process that is gone and its socket file, keeps no
// start out; a start on another data folder has a lock of its own.
TEST_F(SingleInstanceTest, ACrashedRunsLockAndSocketAreTakenOver)
{
    SingleInstance instance(root / "data", runtime());
    SingleInstance other(root / "other-data", runtime());
    EXPECT_NE(instance.lockPath(), other.lockPath());
    fs::create_directories(root / "run" / "tarnwell");
    // A process takes the lock and ends without letting go of it, as a crash does.
    const pid_t crashed = ::fork();
    if (crashed == 0) {
        QLockFile lock(instance.lockPath());
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    ASSERT_GT(crashed, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(crashed, &status, 0), crashed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(instance.lockPath()));
    std::ofstream(instance.socketPath().toStdString()).put('x');

    EXPECT_EQ(instance.start(), SingleInstance::Start::First);
    EXPECT_EQ(other.start(), SingleInstance::Start::First);

    // The socket listens again: a later start reaches it.
    QLocalSocket peer;
    peer.connectToServer(instance.socketPath());
    EXPECT_TRUE(peer.waitForConnected(1000));
}

} // namespace
} // namespace tarnwell::testing
