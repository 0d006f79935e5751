#include "App/TarnwellApp.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarnwellPlugin)

namespace tarnwell {

QUrl TarnwellApp::rootUrl()
{
    return QUrl(QStringLiteral("qrc:/Tarnwell/src/Views/Main.qml"));
}

void TarnwellApp::prepareEngine(QQmlApplicationEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
}

int TarnwellApp::main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tarnwell"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tarnwell"));

    QQmlApplicationEngine engine;
    prepareEngine(engine);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &application,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(rootUrl());
    return QGuiApplication::exec();
}

} // namespace tarnwell
