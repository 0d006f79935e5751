#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace tarnwell {

// One running application per person and data folder. The first start holds a lock in a folder
// of the data folder that only they may enter, so every start on that data folder meets it
// whatever its environment; it listens on a local socket in a private folder of the user's
// runtime folder, or, where that is not theirs alone, beside the lock, and notes beside the lock
// where it listens. A later start on the same data folder asks it for a window and ends, so two
// processes never write one vault, history or database.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Start {
        First,      // this process is the application; later starts reach it
        Handed,     // the running application opened a window: this process ends
        Unanswered, // another process holds the data folder and did not answer
    };

    // `runtimeFolder` is the user's runtime folder ($XDG_RUNTIME_DIR); "" for none.
    SingleInstance(const std::filesystem::path& dataFolder, const QString& runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Called for each later start that asks for a window; says whether one opened.
    void setOpenWindow(std::function<bool()> openWindow) { openWindow_ = std::move(openWindow); }

    // Claims the data folder or hands this start to the process that holds it. Where the data
    // folder's own cannot be made private this start goes unguarded (First) rather than refused.
    Start start();
    // start() in two halves, for a start that hands over before it builds its GUI: the claim or
    // the hand-over needs no Q*Application; serve(), once one exists, listens for later starts
    // (those that come between wait for it, as for any start still on its way up).
    Start claimOrHandOver();
    void serve();

    // For tests, all named after the data folder: the lock, the note of where the socket is,
    // both in the data folder, and the socket this start listens on (before start(), the one it
    // would try first).
    QString lockPath() const { return dataLockFolder_ + QLatin1Char('/') + key_ + QStringLiteral(".lock"); }
    QString socketNotePath() const { return dataLockFolder_ + QLatin1Char('/') + key_ + QStringLiteral(".where"); }
    QString socketPath() const { return socket_; }

private:
    QString runtimeSocket() const;
    QString dataSocket() const;
    Start claim();
    bool listen();
    // The socket of the process that holds the lock: where its note says, if that is a place of
    // this user's own, else where this start would listen.
    QString runningSocket() const;
    bool ownSocketPlace(const QString& path) const;
    std::optional<bool> askForWindow(const QString& path);
    void answer(QLocalSocket* peer);

    // A folder of the runtime folder ("" where that is not the user's alone) and one of the data
    // folder; the lock is always in the latter.
    QString runtimeLockFolder_;
    QString dataLockFolder_;
    QString dataFolder_;
    QString key_;
    QString socket_;
    std::unique_ptr<QLockFile> lock_;
    // Held with the socket in the runtime folder, where an older version keeps its lock.
    std::unique_ptr<QLockFile> runtimeLock_;
    QLocalServer* server_ = nullptr;
    bool noted_ = false;
    bool claimed_ = false; // this start holds the data folder's lock: serve() listens
    std::function<bool()> openWindow_;
};

} // namespace tarnwell
