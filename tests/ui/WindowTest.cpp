#include "App/TarnwellApp.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensOneUntitledWindowWithMinimumSize()
    {
        QQmlApplicationEngine engine;
        tarnwell::TarnwellApp::prepareEngine(engine);
        engine.load(tarnwell::TarnwellApp::rootUrl());
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->title(), QString());
        QCOMPARE(window->minimumWidth(), 520);
        QCOMPARE(window->minimumHeight(), 640);
        QVERIFY(window->findChild<QQuickItem*>(QStringLiteral("contentView")));
    }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
