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

// One running application per person and data folder. The first start holds a lock and listens
// on a local socket, both in a folder of the user's runtime folder that only they may enter, or,
// where the runtime folder is not theirs alone, in one of the data folder; a later start on the
// same data folder asks it for a window and ends, so two processes never write one vault,
// history or database.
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

    // Claims the data folder or hands this start to the process that holds it. Where neither
    // folder can be made private this start goes unguarded (First) rather than refused.
    Start start();

    // The lock and the socket, for tests: both named after the data folder, in the folder
    // start() took (before it, the first it tries).
    QString lockPath() const { return base_ + QStringLiteral(".lock"); }
    QString socketPath() const { return base_ + QStringLiteral(".socket"); }

private:
    // The folder for the lock and the socket, made private; "" where none could be.
    QString privateLockFolder() const;
    bool listen();
    std::optional<bool> askForWindow();
    void answer(QLocalSocket* peer);

    // Where the lock and the socket go: a folder of the runtime folder ("" where that is not the
    // user's alone), else one of the data folder; base_ names them in the one taken.
    QString runtimeLockFolder_;
    QString dataLockFolder_;
    QString dataFolder_;
    QString key_;
    QString base_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    std::function<bool()> openWindow_;
};

} // namespace tarnwell
