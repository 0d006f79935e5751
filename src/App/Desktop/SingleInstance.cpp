#include "App/Desktop/SingleInstance.h"

#include "Platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <cerrno>
#include <cstdio>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell {
namespace {

constexpr QByteArrayView request = "open a window\n";
constexpr QByteArrayView opened = "opened\n";
constexpr QByteArrayView failed = "failed\n";
// How long a later start waits for the running one to take its request: one that is itself
// starting holds the lock a moment before it listens.
constexpr qint64 patienceMs = 5000;

// The runtime folder serves when it is this user's alone: an absolute folder, not the root,
// that they own and nobody else may write in. Anybody who may could take away the lock.
bool ownRuntimeFolder(const QString& folder)
{
    if (!QDir::isAbsolutePath(folder) || QDir::cleanPath(folder) == QStringLiteral("/")) return false;
    struct stat info { };
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 022) == 0;
}

// A folder that only this user may enter: the lock and the socket live there, so nobody else
// can reach the socket or put one in its place.
bool makePrivateFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info { };
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    return (info.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}

bool sameUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(const std::filesystem::path& dataFolder, const QString& runtimeFolder, QObject* parent)
    : QObject(parent)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::weakly_canonical(std::filesystem::absolute(dataFolder), error);
    if (error) folder = std::filesystem::absolute(dataFolder);
    // Named after the data folder: a second data folder (a test's, say) runs beside this one.
    const QByteArray key =
        QCryptographicHash::hash(QFile::encodeName(QString::fromStdString(folder.string())), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    key_ = QString::fromLatin1(key);
    if (ownRuntimeFolder(runtimeFolder)) runtimeLockFolder_ = runtimeFolder + QStringLiteral("/tarnwell");
    // The data folder is its owner's alone and every start on it finds it: nobody else can make
    // this folder first.
    dataFolder_ = QString::fromStdString(folder.string());
    dataLockFolder_ = dataFolder_ + QStringLiteral("/instance");
    base_ = (runtimeLockFolder_.isEmpty() ? dataLockFolder_ : runtimeLockFolder_) + QLatin1Char('/') + key_;
}

QString SingleInstance::privateLockFolder() const
{
    if (!runtimeLockFolder_.isEmpty() && makePrivateFolder(runtimeLockFolder_)) return runtimeLockFolder_;
    try {
        paths::createPrivateFolders(dataFolder_.toStdString());
    } catch (const std::exception&) {
        return {};
    }
    return makePrivateFolder(dataFolder_) && makePrivateFolder(dataLockFolder_) ? dataLockFolder_ : QString();
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock: a start after this one finds neither, or both of its own.
    delete server_;
    server_ = nullptr;
    lock_.reset();
}

SingleInstance::Start SingleInstance::start()
{
    const QString folder = privateLockFolder();
    if (folder.isEmpty()) {
        std::fputs("Tarnwell: no private runtime folder; other starts are not kept out.\n", stderr);
        return Start::First;
    }
    base_ = folder + QLatin1Char('/') + key_;
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Stale only when its process is gone (QLockFile checks its PID and name); a crashed run's
    // lock is taken over at once, a live one never.
    lock_->setStaleLockTime(0);
    QElapsedTimer clock;
    clock.start();
    for (int wait = 0;; wait = 100) {
        if (lock_->tryLock(wait)) {
            if (!listen()) std::fputs("Tarnwell: later starts cannot reach this one.\n", stderr);
            return Start::First;
        }
        if (lock_->error() != QLockFile::LockFailedError) {
            lock_.reset();
            std::fputs("Tarnwell: the runtime lock could not be written; other starts are not kept out.\n", stderr);
            return Start::First;
        }
        if (const std::optional<bool> answered = askForWindow()) return *answered ? Start::Handed : Start::Unanswered;
        if (clock.hasExpired(patienceMs)) return Start::Unanswered;
    }
}

bool SingleInstance::listen()
{
    // We hold the lock: a socket file still there is a crashed run's.
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) answer(peer);
    });
    return server_->listen(socketPath());
}

void SingleInstance::answer(QLocalSocket* peer)
{
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    if (!sameUser(peer->socketDescriptor())) {
        peer->abort();
        peer->deleteLater();
        return;
    }
    // A peer that says nothing useful is let go of.
    QTimer::singleShot(patienceMs, peer, [peer] { peer->abort(); });
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (!peer->canReadLine()) {
            if (peer->bytesAvailable() > request.size()) peer->abort();
            return;
        }
        const bool asked = peer->readLine(request.size() + 1) == request;
        const bool shown = asked && openWindow_ && openWindow_();
        peer->write(shown ? opened.data() : failed.data(), shown ? opened.size() : failed.size());
        peer->disconnectFromServer();
    });
}

// Nothing when nobody listens; otherwise whether the listener opened a window.
std::optional<bool> SingleInstance::askForWindow()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(1000)) return std::nullopt;
    socket.write(request.data(), request.size());
    if (!socket.waitForBytesWritten(1000)) return std::nullopt;
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(int(patienceMs))) reply += socket.readAll();
    reply += socket.readAll();
    return reply == opened;
}

} // namespace tarnwell
