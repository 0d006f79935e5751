/*
 * ScreenHarness owns one AppState, one QML engine and the window under test. newEngine closes any
 * earlier window, builds the state on first use and prepares a fresh engine, so each load starts
 * clean. Three loaders cover a QML body in an ApplicationWindow, one screen type alone, or the
 * whole application root. The query helpers look items up by object name. click, setText and
 * pressKey send input and then settle events. close tears down in order: window and engine, then
 * locking the state, then waiting for the thread pool, then clearing the global instance, then
 * freeing the state.
 */
#include "App/Support/ScreenFixture.h"

#include "App/TarnwellApp.h"
#include "Chains/Ethereum/Network.h"
#include "Services/PriceService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThreadPool>

#include <cmath>

namespace tarnwell::testing {

ScreenHarness::ScreenHarness(ScreenOptions options) : options_(options)
{
    // The fewest rounds a vault opens with, so the tests stay quick.
    keyManager = std::make_shared<KeyManager>(folder.path() / "vault.json", 10000);
}

ScreenHarness::~ScreenHarness() { close(); }

AppState& ScreenHarness::makeState(AppServices services)
{
    // This is written before AppState is constructed, so the state sees prices turned off from the
    // start.
    if (!options_.prices) prefs->set(PriceService::enabledKey, false);
    if (!services.keyManager) services.keyManager = keyManager;
    services = localServices(std::move(services), base, folder.path(), prefs, clock);
    // localServices has just written `base`/evm overrides. Without endpointOverrides, every
    // network's override is removed, including any the test set beforehand.
    if (!options_.endpointOverrides)
        for (EvmNetwork network : allNetworks()) prefs->remove(rpcOverrideKey(network));
    state = std::make_unique<AppState>(std::move(services));
    AppState::setInstance(state.get());
    return *state;
}

void ScreenHarness::close()
{
    // The engine and window go before the state, so no QML object outlives the state it reads.
    closeWindow();
    if (state) state->lock();
    // Background calls finish before the state is freed, and processEvents then delivers what they
    // posted.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    AppState::setInstance(nullptr);
    state.reset();
}

void ScreenHarness::closeWindow()
{
    // `screen` and `window` are plain pointers and are cleared first. `screenWindow_` owns the
    // window loadScreen makes; the other loaders' windows are the engine's root objects and go
    // with the engine.
    screen = nullptr;
    window = nullptr;
    screenWindow_.reset();
    engine.reset();
}

bool ScreenHarness::load(const QByteArray& body, int width, int height)
{
    newEngine();
    window = loadApplicationWindow(*engine, {}, body, width, height);
    return window;
}

bool ScreenHarness::loadScreen(const QString& typeName, QSize size)
{
    newEngine();
    QString error;
    screenWindow_ = loadScreenWindow(*engine, typeName, error, size);
    window = screenWindow_.get();
    if (!window) {
        qWarning("%s does not load: %s", qPrintable(typeName), qPrintable(error));
        return false;
    }
    // The screen is looked up only once the window is exposed.
    if (!waitUntil([this] { return window->isExposed(); })) return false;
    screen = findNamed(window, QStringLiteral("screen"));
    QCoreApplication::processEvents();
    return screen;
}

bool ScreenHarness::loadApplication()
{
    newEngine();
    engine->load(TarnwellApp::rootUrl());
    if (!engine->rootObjects().isEmpty()) window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    return window;
}

QVariant ScreenHarness::property(const QString& name, const char* property) const
{
    QObject* object = find<QObject>(name);
    return object ? object->property(property) : QVariant();
}

QString ScreenHarness::text(const QString& name) const
{
    QObject* object = find<QObject>(name);
    // A missing item yields "<missing name>", so a failed comparison names what was not found.
    return object ? object->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

bool ScreenHarness::shown(const QString& name) const
{
    QQuickItem* item = find(name);
    return item && item->isVisible();
}

bool ScreenHarness::enabled(const QString& name) const
{
    QObject* object = find<QObject>(name);
    return object && object->property("enabled").toBool();
}

QStringList ScreenHarness::visibleTexts() const
{
    QStringList texts;
    if (window) collectShownTexts(window->contentItem(), texts, true);
    return texts;
}

int ScreenHarness::dismissals() const { return window ? window->property("dismissals").toInt() : 0; }

bool ScreenHarness::click(const QString& name)
{
    const QPointer<QQuickItem> item = find(name);
    // `item` is checked again after laidOut because that wait runs the event loop, which can
    // delete the item and null the QPointer.
    if (!item || !laidOut() || !item || !item->isVisible() || !item->isEnabled()) return false;
    scrollIntoView(item);
    // The centre is taken after scrolling, since scrolling moves the item.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The press carries LeftButton in its button state and the release carries none, as a real
        // click does.
        QMouseEvent event(type, centre, window->mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &event);
    }
    settleEvents();
    return true;
}

bool ScreenHarness::setText(const QString& name, const QString& value)
{
    QObject* field = find<QObject>(name);
    if (!field) return false;
    field->setProperty("text", value);
    // Setting the property does not emit textEdited, so it is invoked here when the field has that
    // signal, letting handlers that react to typing run.
    if (field->metaObject()->indexOfSignal("textEdited()") >= 0) QMetaObject::invokeMethod(field, "textEdited");
    settleEvents();
    return true;
}

void ScreenHarness::pressKey(Qt::Key key)
{
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &event);
    }
    settleEvents();
}

bool ScreenHarness::laidOut()
{
    bool done = false;
    // This waits for one afterAnimating after requesting an update, so a frame has passed. The
    // connection is dropped at the end because the lambda refers to the local `done`.
    const auto frame = QObject::connect(window, &QQuickWindow::afterAnimating, window, [&done] { done = true; });
    window->update();
    const bool ok = waitUntil([&done] { return done; });
    QObject::disconnect(frame);
    return ok;
}

void ScreenHarness::screenshot(const QString& name) const
{
    settleEvents();
    if (!window) return;
    QImage picture = window->grabWindow();
    // The picture is cropped to the screen's height rounded up, so a height of 812.4 keeps 813
    // rows at full width.
    if (screen) picture = picture.copy(0, 0, picture.width(), static_cast<int>(std::ceil(screen->height())));
    picture.save(screenshotPath(name));
}

void ScreenHarness::newEngine()
{
    closeWindow();
    if (!state) makeState();
    engine = std::make_unique<QQmlApplicationEngine>();
    TarnwellApp::prepareEngine(*engine);
}

void ScreenHarness::scrollIntoView(QQuickItem* item)
{
    for (QQuickItem* area = item->parentItem(); area; area = area->parentItem()) {
        if (!area->inherits("QQuickFlickable")) continue;
        // `middle` is the item's vertical centre in the Flickable's coordinates. For an item 40
        // high at middle −100 with contentY 300, contentY becomes 180 and the item's top lands at
        // 0. For an area 500 high with middle 600 and contentY 0, contentY becomes 120 and the
        // item's bottom lands at 500.
        const qreal middle = item->mapToItem(area, QPointF(0, item->height() / 2)).y();
        const qreal contentY = area->property("contentY").toReal();
        if (middle < 0)
            area->setProperty("contentY", contentY + middle - item->height() / 2);
        else if (middle > area->height())
            area->setProperty("contentY", contentY + middle - area->height() + item->height() / 2);
    }
}

} // namespace tarnwell::testing
