#include "App/TarnwellApp.h"

#include "App/Desktop/QRImageProvider.h"
#include "App/Desktop/SingleInstance.h"
#include "App/Desktop/WindowGroup.h"
#include "App/FreedMemory.h"
#include "App/State/LiveFrames.h"
#include "Platform/CoreDumps.h"
#include "Platform/Paths.h"
#include "Platform/Preferences.h"
#include "Services/HistoryStore.h"
#include "Services/KeyManager.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include <QCoro/QCoroQml>

Q_IMPORT_QML_PLUGIN(TarnwellPlugin)

namespace tarnwell {
namespace {

// Tests that start the executable see each window's first frame as a line on standard output.
void markFirstFrame(QQuickWindow* window, int number)
{
    if (!window || !qEnvironmentVariableIsSet("TARNWELL_MARK_WINDOWS")) return;
    auto marked = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [marked, number] {
            if (marked->exchange(true)) return;
            std::printf("window %d shown\n", number);
            std::fflush(stdout);
        },
        Qt::QueuedConnection);
}

} // namespace

QUrl TarnwellApp::rootUrl() { return QUrl(QStringLiteral("qrc:/Tarnwell/src/Views/Main.qml")); }

void TarnwellApp::prepareEngine(QQmlEngine& engine)
{
    static const bool registered = [] {
        QCoro::Qml::registerTypes();
        return true;
    }();
    (void)registered;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("qr"), new QRImageProvider()); // the engine owns it
}

std::unique_ptr<AppState> TarnwellApp::makeState()
{
    try {
        // Private to its user before anything is written into it; an earlier run may have left it open.
        paths::prepareDataFolder(paths::dataFolder());
    } catch (const std::exception&) {
        // A folder we cannot fix is not a reason to refuse to start; every save reports its own failure.
    }
    AppServices services;
    services.keyManager = std::make_shared<KeyManager>();
    services.historyStore = std::make_shared<HistoryStore>();
    // Saves that a crash cut short leave their temporary files (a whole sealed vault among them).
    services.keyManager->removeLeftoverFiles();
    services.historyStore->removeLeftoverFiles();
    JsonFilePreferences::removeLeftoverFiles(defaultPreferencesFile());
    return std::make_unique<AppState>(std::move(services));
}

void TarnwellApp::protectProcess()
{
    // The vault is only as private as this process's memory once it is open.
    if (!forbidCoreDumps()) std::fputs("Tarnwell: core dumps could not be turned off.\n", stderr);
    // A password or phrase let go of is gone, not left in a freed block for the next reader.
    wipeFreedMemory();
}

void TarnwellApp::chooseRenderer()
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

int TarnwellApp::main(int argc, char** argv)
{
    protectProcess();
    QGuiApplication::setApplicationName(QStringLiteral("Tarnwell"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tarnwell"));

    // A second start on the same data folder opens a window of the running application and
    // ends: two processes would each write the vault, the history and the databases. It asks
    // before it builds a GUI, an X connection and the platform's plugins it would not use.
    SingleInstance instance(paths::dataFolder(), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    switch (instance.claimOrHandOver()) {
    case SingleInstance::Start::First: break;
    case SingleInstance::Start::Handed: return 0;
    case SingleInstance::Start::Unanswered:
        std::fputs("Tarnwell is already running but does not answer. Close it and start Tarnwell again.\n", stderr);
        return 1;
    }

    chooseRenderer();
    QGuiApplication application(argc, argv);
    instance.serve();

    auto state = makeState();
    AppState::setInstance(state.get());

    int result = 0;
    {
        QQmlApplicationEngine engine;
        prepareEngine(engine);
        QObject::connect(
            &engine, &QQmlApplicationEngine::objectCreationFailed, &application, [] { QCoreApplication::exit(1); },
            Qt::QueuedConnection);
        engine.load(rootUrl());
        if (!engine.rootObjects().isEmpty())
            markFirstFrame(qobject_cast<QQuickWindow*>(engine.rootObjects().first()), 1);
        instance.setOpenWindow([&engine] {
            WindowGroup* group = WindowGroup::of(engine);
            auto* window = group ? qobject_cast<QQuickWindow*>(group->openWindow()) : nullptr;
            if (!window) return false;
            markFirstFrame(window, 1 + group->windowCount());
            window->raise();
            window->requestActivate();
            return true;
        });
        // The start-up benchmark (bench/first_frame.cpp) times the process up to its first frame:
        // the line on standard output marks it, then the application quits.
        if (qEnvironmentVariableIsSet("TARNWELL_QUIT_AT_FIRST_FRAME") && !engine.rootObjects().isEmpty())
            if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first()))
                QObject::connect(
                    window, &QQuickWindow::frameSwapped, &application,
                    [] {
                        std::fputs("first frame\n", stdout);
                        std::fflush(stdout);
                        QCoreApplication::quit();
                    },
                    Qt::QueuedConnection);
        result = engine.rootObjects().isEmpty() ? 1 : QGuiApplication::exec();
        instance.setOpenWindow({});
    }
    AppState::setInstance(nullptr);
    state.reset();
    // Work the state started ends here, with what it holds, not with the process.
    LiveFrames::finishAll();
    return result;
}

} // namespace tarnwell
