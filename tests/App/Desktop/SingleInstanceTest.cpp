#include "App/Desktop/SingleInstance.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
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
    fs::create_directories(root / "data" / "instance");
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
    QString socketPath() const { return instance_->socketPath(); }
    QString socketNotePath() const { return instance_->socketNotePath(); }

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
        const fs::path lockFolder = fs::weakly_canonical(data) / "instance";
        const fs::path expected = c.runtimeServes ? root / "run" / "tarnwell" : lockFolder;
        // Nothing is made at the root, nor where the working folder happens to be.
        const SingleInstance planning(data, c.runtime);
        for (const QString& path : {planning.lockPath(), planning.socketPath(), planning.socketNotePath()}) {
            const fs::path planned = fs::path(path.toStdString()).lexically_normal();
            if (!planned.is_absolute() || planned.parent_path() == "/tarnwell")
                ADD_FAILURE() << "a file would be " << planned;
        }
        RunningStart first(data, c.runtime);
        EXPECT_EQ(first.started, SingleInstance::Start::First);
        EXPECT_EQ(fs::path(first.lockPath().toStdString()).parent_path(), lockFolder);
        EXPECT_EQ(fs::path(first.socketPath().toStdString()).parent_path(), expected);
        EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(fs::status(lockFolder).permissions() & fs::perms::all, fs::perms::owner_all);

        SingleInstance second(data, c.runtime);
        EXPECT_EQ(second.start(), SingleInstance::Start::Handed);
        EXPECT_EQ(first.windows.load(), 1);
    }
    EXPECT_FALSE(fs::exists("/tarnwell"));
}

// The lock is the data folder's: a start with another runtime folder, or none (a terminal and
// an ssh session, cron), meets the running one and has it open the window.
TEST_F(SingleInstanceTest, StartsWithAnotherRuntimeFolderReachTheRunningOne)
{
    fs::create_directories(root / "run-2");
    fs::permissions(root / "run-2", fs::perms::owner_all);
    const QString other = QString::fromStdString((root / "run-2").string());
    const struct {
        const char* name;
        QString first;
        QString second;
    } cases[] = {
        {"first with a runtime folder, then without", runtime(), QString()},
        {"first without, then with one", QString(), runtime()},
        {"two runtime folders", runtime(), other},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = root / ("data-" + std::to_string(index++));
        RunningStart first(data, c.first);
        ASSERT_EQ(first.started, SingleInstance::Start::First);
        SingleInstance second(data, c.second);
        EXPECT_EQ(second.lockPath(), first.lockPath());
        EXPECT_EQ(second.start(), SingleInstance::Start::Handed);
        EXPECT_EQ(first.windows.load(), 1);
    }
}

// A start that cannot reach the running one (its socket gone, or a note of where it listens
// that names a place not its own) goes unanswered: it never runs beside it, and the note leads
// it nowhere else.
TEST_F(SingleInstanceTest, ARunningOneThatCannotBeReachedIsNeverRunBeside)
{
    const auto text = [](const fs::path& path) { return QString::fromStdString(path.string()); };
    enum class Fault { SocketGone, NoteNamesAnotherDataFolders, NoteNamesAnOpenFolder };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"its socket is gone", Fault::SocketGone},
        {"the note names another data folder's socket", Fault::NoteNamesAnotherDataFolders},
        {"the note names a folder everybody may write in", Fault::NoteNamesAnOpenFolder},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = root / ("data-" + std::to_string(index++));
        RunningStart first(data, runtime());
        ASSERT_EQ(first.started, SingleInstance::Start::First);
        const QString name = QFileInfo(first.socketPath()).fileName();
        // A socket of this user's that would open a window if it were asked.
        QLocalServer decoy;
        fs::path decoyPath;
        switch (c.fault) {
        case Fault::SocketGone: ASSERT_TRUE(QFile::remove(first.socketPath())); break;
        case Fault::NoteNamesAnotherDataFolders:
            decoyPath = root / "run" / "tarnwell" / "0123456789abcdef.socket";
            break;
        case Fault::NoteNamesAnOpenFolder:
            fs::create_directories(root / "open" / "tarnwell");
            fs::permissions(root / "open", fs::perms::all);
            fs::permissions(root / "open" / "tarnwell", fs::perms::owner_all);
            decoyPath = root / "open" / "tarnwell" / name.toStdString();
            break;
        }
        if (!decoyPath.empty()) {
            ASSERT_TRUE(decoy.listen(text(decoyPath)));
            std::ofstream(first.socketNotePath().toStdString(), std::ios::trunc) << decoyPath.string() << '\n';
        }

        SingleInstance second(data, QString());
        EXPECT_EQ(second.start(), SingleInstance::Start::Unanswered);
        EXPECT_EQ(first.windows.load(), 0);
        if (!decoyPath.empty()) {
            bool timedOut = false;
            EXPECT_FALSE(decoy.waitForNewConnection(0, &timedOut));
        }
    }
}

// An older version kept its lock and its socket in the runtime folder: while it runs, a start
// on its data folder does not run beside it either.
TEST_F(SingleInstanceTest, AnOlderVersionsLockInTheRuntimeFolderKeepsAStartOut)
{
    SingleInstance instance(root / "data", runtime());
    const QString key = QFileInfo(instance.socketPath()).completeBaseName();
    fs::create_directories(root / "run" / "tarnwell");
    fs::permissions(root / "run" / "tarnwell", fs::perms::owner_all);
    QLockFile older(runtime() + QStringLiteral("/tarnwell/") + key + QStringLiteral(".lock"));
    ASSERT_TRUE(older.tryLock(0));
    EXPECT_EQ(instance.start(), SingleInstance::Start::Unanswered);
}

} // namespace
} // namespace tarnwell::testing
