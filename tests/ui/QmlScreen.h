#pragma once

// Loads a piece of QML that imports the Tarnwell module into an offscreen window, finds
// items by objectName and saves screenshots for a look by eye.

#include "App/Support/QmlWindow.h"
#include "App/TarnwellApp.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

class QmlScreen {
public:
    QmlScreen() { tarnwell::TarnwellApp::prepareEngine(engine); }

    // `body` is placed inside a Window of the given size.
    bool load(const QByteArray& imports, const QByteArray& body, int width = 520, int height = 640)
    {
        window = tarnwell::testing::loadApplicationWindow(engine, imports, body, width, height);
        return window != nullptr;
    }

    template <class T = QQuickItem>
    T* find(const QString& name) const
    {
        return tarnwell::testing::findNamed<T>(window, name);
    }

    QVariant property(const QString& name, const char* property) const
    {
        QObject* object = find<QObject>(name);
        return object ? object->property(property) : QVariant();
    }

    // Clicks the middle of an item with the mouse, as a user would.
    bool click(const QString& name) const
    {
        QQuickItem* item = find(name);
        if (!item || !item->isVisible()) return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }

    // Saved under the build folder's "screenshots".
    void screenshot(const QString& name) const
    {
        const QString folder = QString::fromUtf8(TARNWELL_BUILD_DIR "/screenshots");
        QDir().mkpath(folder);
        if (window) window->grabWindow().save(folder + QLatin1Char('/') + name);
    }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};
