#include "App/Desktop/SingleInstance.h"

#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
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

// `folder` itself, not a link, is a folder of this user's; `mode` gets its permissions.
bool ownFolder(const QByteArray& folder, mode_t& mode)
{
    struct stat info { };
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    mode = info.st_mode;
    return true;
}

// A folder that only this user may enter: the lock and the socket live there, so nobody else
// can reach the socket or put one in its place.
bool makePrivateFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
    mode_t mode = 0;
    return ownFolder(name, mode) && ((mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0);
}

bool isPrivateFolder(const QString& folder)
{
    mode_t mode = 0;
    return ownFolder(QFile::encodeName(folder), mode) && (mode & 077) == 0;
}

bool isOwnSocket(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode)
        && info.st_uid == ::getuid();
}

// A local socket's name is at most what its address holds, its terminating zero included.
bool fitsSocketAddress(const QString& path)
{
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

bool sameUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

// The note's one line; "" unless it is a whole line in a small file of this user's.
QString readNote(const QString& path)
{
    // No link is followed and nothing waits: a pipe in its place is opened and left at once.
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return {};
    char text[4096];
    ssize_t length = -1;
    struct stat info { };
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()
        && info.st_size < off_t(sizeof text))
        length = ::read(file, text, sizeof text);
    ::close(file);
    if (length <= 0 || text[length - 1] != '\n') return {};
    const QByteArray line(text, length - 1);
    if (line.contains('\n') || line.contains('\0')) return {};
    return QFile::decodeName(line);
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
    // The data folder is its owner's alone and every start on it finds it, whatever its
    // environment: the lock is there, nobody else can make this folder first.
    dataFolder_ = QString::fromStdString(folder.string());
    dataLockFolder_ = dataFolder_ + QStringLiteral("/instance");
    socket_ = runtimeLockFolder_.isEmpty() ? dataSocket() : runtimeSocket();
}

QString SingleInstance::runtimeSocket() const
{
    return runtimeLockFolder_ + QLatin1Char('/') + key_ + QStringLiteral(".socket");
}

QString SingleInstance::dataSocket() const
{
    return dataLockFolder_ + QLatin1Char('/') + key_ + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance()
{
    // The note and the socket go before the locks: a start after this one finds none of them,
    // or all of its own.
    if (noted_) QFile::remove(socketNotePath());
    delete server_;
    server_ = nullptr;
    runtimeLock_.reset();
    lock_.reset();
}

SingleInstance::Start SingleInstance::start()
{
    const Start started = claimOrHandOver();
    if (started == Start::First) serve();
    return started;
}

SingleInstance::Start SingleInstance::claimOrHandOver()
{
    try {
        paths::createPrivateFolders(dataFolder_.toStdString());
    } catch (const std::exception&) {
        // Told below: the folder is not there to be made private.
    }
    if (!makePrivateFolder(dataFolder_) || !makePrivateFolder(dataLockFolder_)) {
        std::fputs("Tarnwell: the data folder could not be made private; other starts are not kept out.\n", stderr);
        return Start::First;
    }
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Stale only when its process is gone (QLockFile checks its PID and name); a crashed run's
    // lock is taken over at once, a live one never.
    lock_->setStaleLockTime(0);
    QElapsedTimer clock;
    clock.start();
    for (int wait = 0;; wait = 100) {
        if (lock_->tryLock(wait)) return claim();
        if (lock_->error() != QLockFile::LockFailedError) {
            lock_.reset();
            std::fputs("Tarnwell: the lock in the data folder could not be written; other starts are not kept out.\n",
                       stderr);
            return Start::First;
        }
        // Asked again each time: the running one notes where it listens only once it does.
        if (const std::optional<bool> answered = askForWindow(runningSocket()))
            return *answered ? Start::Handed : Start::Unanswered;
        if (clock.hasExpired(patienceMs)) return Start::Unanswered;
    }
}

SingleInstance::Start SingleInstance::claim()
{
    // A crashed run's note points at a socket nobody listens on.
    QFile::remove(socketNotePath());
    std::error_code ignored;
    removeTemporaryFiles(socketNotePath().toStdString(), ignored);
    socket_ = dataSocket();
    if (!runtimeLockFolder_.isEmpty() && makePrivateFolder(runtimeLockFolder_)) {
        // An older version keeps its lock beside its socket in the runtime folder: holding that
        // one too keeps it from taking the socket, and finds one that is running.
        runtimeLock_ =
            std::make_unique<QLockFile>(runtimeLockFolder_ + QLatin1Char('/') + key_ + QStringLiteral(".lock"));
        runtimeLock_->setStaleLockTime(0);
        if (runtimeLock_->tryLock(0)) {
            socket_ = runtimeSocket();
        } else {
            const bool olderRuns = runtimeLock_->error() == QLockFile::LockFailedError;
            runtimeLock_.reset();
            if (olderRuns) {
                lock_.reset();
                const std::optional<bool> answered = askForWindow(runtimeSocket());
                return answered && *answered ? Start::Handed : Start::Unanswered;
            }
        }
    }
    claimed_ = true;
    return Start::First;
}

void SingleInstance::serve()
{
    if (!claimed_) return;
    bool listening = listen();
    // A runtime folder whose name leaves no room for the socket's: beside the lock instead.
    if (!listening && socket_ != dataSocket()) {
        socket_ = dataSocket();
        listening = listen();
    }
    if (!listening) {
        std::fputs("Tarnwell: later starts cannot reach this one.\n", stderr);
        return;
    }
    try {
        writeFileAtomically(socketNotePath().toStdString(), (QFile::encodeName(socket_) + '\n').toStdString(), 0600);
        noted_ = true;
    } catch (const std::exception&) {
        // A start with this runtime folder still finds the socket; one with another does not.
        if (socket_ != dataSocket())
            std::fputs("Tarnwell: starts from another session cannot reach this one.\n", stderr);
    }
}

bool SingleInstance::listen()
{
    delete server_;
    server_ = nullptr;
    if (!fitsSocketAddress(socket_)) return false;
    // We hold the lock of its folder: a socket file still there is a crashed run's.
    QLocalServer::removeServer(socket_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) answer(peer);
    });
    return server_->listen(socket_);
}

QString SingleInstance::runningSocket() const
{
    const QString noted = readNote(socketNotePath());
    return !noted.isEmpty() && ownSocketPlace(noted) ? noted : socket_;
}

bool SingleInstance::ownSocketPlace(const QString& path) const
{
    // Only where a start on this data folder listens, never anywhere a note might name: beside
    // the lock, or under this data folder's name in the private folder of a runtime folder that
    // is this user's alone.
    const QFileInfo file(path);
    const QString folder = file.path();
    const bool place = path == dataSocket()
                    || (QDir::cleanPath(path) == path && file.fileName() == key_ + QStringLiteral(".socket")
                        && QFileInfo(folder).fileName() == QStringLiteral("tarnwell")
                        && ownRuntimeFolder(QFileInfo(folder).path()));
    return place && isPrivateFolder(folder) && isOwnSocket(path);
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

// Nothing when nobody listens; otherwise whether the listener opened a window. Plain socket
// calls: a later start asks before it builds any of Qt's application objects.
std::optional<bool> SingleInstance::askForWindow(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (!fitsSocketAddress(path)) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    struct Descriptor {
        const int number;
        ~Descriptor()
        {
            if (number >= 0) ::close(number);
        }
    } const open{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    const int socket = open.number;
    if (socket < 0) return std::nullopt;
    // Connecting and writing wait a second at most, each read for the answer the patience.
    const auto bound = [socket](int option, qint64 ms) {
        const timeval limit{time_t(ms / 1000), suseconds_t(ms % 1000 * 1000)};
        return ::setsockopt(socket, SOL_SOCKET, option, &limit, sizeof limit) == 0;
    };
    if (!bound(SO_SNDTIMEO, 1000) || !bound(SO_RCVTIMEO, patienceMs)) return std::nullopt;
    // Only a process of this user's is asked.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !sameUser(socket))
        return std::nullopt;
    if (::send(socket, request.data(), std::size_t(request.size()), MSG_NOSIGNAL) != request.size())
        return std::nullopt;
    QByteArray reply;
    char buffer[64];
    for (ssize_t n; !reply.contains('\n') && (n = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, n);
    for (ssize_t n; (n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) reply.append(buffer, n);
    return reply == opened;
}

} // namespace tarnwell
