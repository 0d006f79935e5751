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
// on a local socket, both in a folder of the user's runtime folder that only they may enter; a
// later start on the same data folder asks it for a window and ends, so two processes never
// write one vault, history or database.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Start {
        First,      // this process is the application; later starts reach it
        Handed,     // the running application opened a window: this process ends
        Unanswered, // another process holds the data folder and did not answer
    };

    // `runtimeFolder` is the user's runtime folder ($XDG_RUNTIME_DIR).
    SingleInstance(const std::filesystem::path& dataFolder, const QString& runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Called for each later start that asks for a window; says whether one opened.
    void setOpenWindow(std::function<bool()> openWindow) { openWindow_ = std::move(openWindow); }

    // Claims the data folder or hands this start to the process that holds it. A runtime folder
    // that cannot be made private leaves this start unguarded (First) rather than refused.
    Start start();

    // The lock and the socket, for tests: both named after the data folder.
    QString lockPath() const { return base_ + QStringLiteral(".lock"); }
    QString socketPath() const { return base_ + QStringLiteral(".socket"); }

private:
    bool listen();
    std::optional<bool> askForWindow();
    void answer(QLocalSocket* peer);

    QString base_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    std::function<bool()> openWindow_;
};

} // namespace tarnwell
