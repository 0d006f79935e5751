#include "App/Desktop/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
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
        fs::permissions(root / "run", fs::perms::owner_all);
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

// A start that holds its data folder from a thread of its own, as a running application does
// from its process: it answers a later start while this thread waits for the answer.
class RunningStart {
public:
    RunningStart(const fs::path& data, const QString& runtime)
    {
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_,
            [&] {
                instance_ = new SingleInstance(data, runtime);
                instance_->setOpenWindow([this] {
                    ++windows;
                    return true;
                });
                started = instance_->start();
            },
            Qt::BlockingQueuedConnection);
    }
    ~RunningStart()
    {
        QThread* const home = QThread::currentThread();
        QMetaObject::invokeMethod(
            &context_,
            [this, home] {
                delete instance_;
                context_.moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QString lockPath() const { return instance_->lockPath(); }

    SingleInstance::Start started = SingleInstance::Start::Unanswered;
    std::atomic<int> windows{0};

private:
    QThread thread_;
    QObject context_;
    SingleInstance* instance_ = nullptr;
};

// Without a runtime folder that is the user's alone (none, a relative one, one everybody may
// write in, another user's, the root, one whose folder for the lock someone else put there)
// the lock and the socket go to a private folder of the data folder, never to the root: a
// second start on that data folder still finds the first.
TEST_F(SingleInstanceTest, WithoutAPrivateRuntimeFolderTheDataFolderKeepsTheSecondStartOut)
{
    fs::create_directories(root / "open");
    fs::permissions(root / "open", fs::perms::all);
    // Another user's folder: one made here and given away, or else the root's own.
    fs::path theirs = "/";
    if (::getuid() == 0) {
        fs::create_directories(root / "theirs");
        ASSERT_EQ(::chown((root / "theirs").c_str(), 65534, 65534), 0);
        theirs = root / "theirs";
    }
    fs::create_directories(root / "planted");
    fs::permissions(root / "planted", fs::perms::owner_all);
    fs::create_directory_symlink("/", root / "planted" / "tarnwell");
    const auto text = [](const fs::path& path) { return QString::fromStdString(path.string()); };
    const struct {
        const char* name;
        QString runtime;
        bool runtimeServes;
    } cases[] = {
        {"a private runtime folder", runtime(), true},
        {"none", QString(), false},
        {"a relative one", QStringLiteral("run"), false},
        {"one everybody may write in", text(root / "open"), false},
        {"another user's", text(theirs), false},
        {"the root", QStringLiteral("/"), false},
        {"one whose folder for the lock is not the user's", text(root / "planted"), false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = root / ("data-" + std::to_string(index++));
        const fs::path expected = c.runtimeServes ? root / "run" / "tarnwell" : fs::weakly_canonical(data) / "instance";
        // Nothing is made at the root, nor where the working folder happens to be.
        const fs::path planned = fs::path(SingleInstance(data, c.runtime).lockPath().toStdString()).lexically_normal();
        if (!planned.is_absolute() || planned.parent_path() == "/tarnwell") {
            ADD_FAILURE() << "the lock would be " << planned;
            continue;
        }
        RunningStart first(data, c.runtime);
        EXPECT_EQ(first.started, SingleInstance::Start::First);
        EXPECT_EQ(fs::path(first.lockPath().toStdString()).parent_path(), expected);
        EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_all);

        SingleInstance second(data, c.runtime);
        EXPECT_EQ(second.start(), SingleInstance::Start::Handed);
        EXPECT_EQ(first.windows.load(), 1);
    }
    EXPECT_FALSE(fs::exists("/tarnwell"));
}

} // namespace
} // namespace tarnwell::testing
