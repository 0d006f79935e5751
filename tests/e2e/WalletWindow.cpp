/*
 * Drives the application's QML windows for end-to-end tests the way a person would, by mouse,
 * wheel and keyboard. The constructor builds an AppState from the services, installs it as the
 * instance, loads Main.qml and waits until the window is shown and active. window_ is the window
 * being driven and first_ the one loaded; openWindow, drive and closeWindow move window_ between
 * visible top-level windows and reconnect the frameSwapped counter each time. settle waits on that
 * counter for a fresh frame, and the actions call it so each works on the screen as drawn.
 */
#include "e2e/WalletWindow.h"

#include "e2e/QrReader.h"

#include "App/Screens/Send/ReceiptTracker.h"
#include "App/State/LiveFrames.h"
#include "App/Support/QmlWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTextLayout>
#include <QWheelEvent>

#include <cstdio>
#include <stdexcept>

namespace tarnwell::testing {

WalletWindow::WalletWindow(AppServices services, std::filesystem::path screenshots)
    : screenshots_(std::move(screenshots))
{
    // Installed before the engine loads and cleared only after the engine is destroyed, so the
    // state outlives everything Main.qml creates.
    state_ = std::make_unique<AppState>(std::move(services));
    AppState::setInstance(state_.get());
    engine_ = std::make_unique<QQmlApplicationEngine>();
    TarnwellApp::prepareEngine(*engine_);
    engine_->load(TarnwellApp::rootUrl());
    if (engine_->rootObjects().isEmpty()) throw std::runtime_error("Main.qml did not load");
    window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
    if (!window_) throw std::runtime_error("Main.qml has no window");
    first_ = window_;
    // window_ is the context object, so the connection goes with the window; each swapped frame
    // bumps frames_, which settle waits on.
    frameCount_ = QObject::connect(window_, &QQuickWindow::frameSwapped, window_, [this] { ++frames_; });
    window_->requestActivate();
    if (!QTest::qWaitForWindowExposed(window_, waitLimitMs)) throw std::runtime_error("the window never showed");
    // Key events go to the active window, as on a desktop.
    waitUntil([this] { return window_->isActive(); }, 10'000);
}

WalletWindow::~WalletWindow()
{
    // The window closes and the engine goes first, so no QML is left to reach the state when the
    // instance is cleared and the state destroyed.
    if (first_) first_->close();
    engine_.reset();
    AppState::setInstance(nullptr);
    state_.reset();
    // As the application does: what the state started ends now, not with the process.
    QThreadPool::globalInstance()->waitForDone();
    ReceiptTracker::stopAll();
    LiveFrames::finishAll();
}

QList<QQuickWindow*> WalletWindow::windows() const
{
    QList<QQuickWindow*> all;
    // The loaded window comes first when visible, then other visible Qt Quick windows in the order
    // QGuiApplication lists them; hidden ones are left out, so windows().first() is the main
    // window whenever it shows.
    if (first_ && first_->isVisible()) all << first_;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick != first_ && quick->isVisible())
            all << quick;
    return all;
}

QQuickWindow* WalletWindow::openWindow()
{
    // Only the active window's shortcut takes the press.
    drive(window_);
    // Windows visible before the shortcut; the new one is whichever visible window is not among
    // them.
    const QList<QQuickWindow*> before = windows();
    key(Qt::Key_N, Qt::ControlModifier);
    QQuickWindow* opened = nullptr;
    waitUntil([&] {
        for (QQuickWindow* window : windows())
            if (!before.contains(window)) opened = window;
        return opened != nullptr;
    });
    return opened;
}

void WalletWindow::drive(QQuickWindow* window)
{
    if (!window) throw std::runtime_error("no window to drive");
    // The old window's counter is cut first, so frames it draws no longer satisfy settle on the
    // new one.
    QObject::disconnect(frameCount_);
    window_ = window;
    frameCount_ = QObject::connect(window_, &QQuickWindow::frameSwapped, window_, [this] { ++frames_; });
    // Throws on a window never exposed or never active within ten seconds, then settles so the
    // first action meets a drawn frame.
    if (!QTest::qWaitForWindowExposed(window_, waitLimitMs)) throw std::runtime_error("the window never showed");
    window_->requestActivate();
    if (!waitUntil([this] { return window_->isActive(); }, 10'000))
        throw std::runtime_error("the window never became active");
    settle();
}

void WalletWindow::closeWindow()
{
    const QList<QQuickWindow*> open = windows();
    // Needs at least two visible windows, so after the close one remains to drive.
    if (!window_ || open.size() < 2) throw std::runtime_error("no other window would remain");
    QObject::disconnect(frameCount_);
    // What the platform does with the window manager's request.
    window_->close();
    if (!waitUntil([this] { return !window_ || !window_->isVisible(); }))
        throw std::runtime_error("the closed window stays");
    // What the close let go of goes now, as at the next turn of the application's event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drive(windows().first());
}

QQuickItem* WalletWindow::root() const { return topItemOf(window_); }

QQuickItem* WalletWindow::find(const QString& objectName) const
{
    return firstShownIn(window_, [&](QQuickItem* item) { return item->objectName() == objectName; });
}

QQuickItem* WalletWindow::findText(const QString& text, QQuickItem* under) const
{
    // under defaults to the driven window's top item; items with no text property are skipped, and
    // the match is exact.
    return firstShownUnder(under ? under : root(), [&](QQuickItem* item) {
        const QVariant value = item->property("text");
        return value.isValid() && value.toString() == text;
    });
}

QStringList WalletWindow::visibleTexts() const
{
    QStringList texts;
    collectShownTexts(root(), texts);
    return texts;
}

QStringList WalletWindow::textsUnder(const QString& objectName) const
{
    QStringList texts;
    collectShownTexts(find(objectName), texts);
    return texts;
}

QString WalletWindow::text(const QString& objectName) const
{
    QQuickItem* item = find(objectName);
    // A missing item gives a "<not shown: name>" placeholder rather than blank text, so a failed
    // comparison shows which control was absent.
    return item ? item->property("text").toString() : QStringLiteral("<not shown: %1>").arg(objectName);
}

QStringList WalletWindow::lines(const QString& objectName) const
{
    // Lays the item's text out again with its own font, wrap mode, render type and padded width to
    // learn where each line breaks; a 200-wide item with 8 padding on each side breaks at 184. An
    // absent item or a count that disagrees with lineCount gives an empty list, so callers get the
    // item's own breaks or none.
    QQuickItem* item = find(objectName);
    if (!item) return {};
    const QString text = item->property("text").toString();
    QTextLayout layout(text, item->property("font").value<QFont>());
    QTextOption option;
    // Text's wrap modes are QTextOption's; a Qt-rendered text lays out with design metrics.
    option.setWrapMode(static_cast<QTextOption::WrapMode>(item->property("wrapMode").toInt()));
    option.setUseDesignMetrics(item->property("renderType").toInt() == 0);
    layout.setTextOption(option);
    const qreal width =
        item->width() - item->property("leftPadding").toReal() - item->property("rightPadding").toReal();
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (lines.size() != item->property("lineCount").toInt()) return {};
    return lines;
}

QPoint WalletWindow::centreOf(QQuickItem* item) const
{
    // Scene coordinates, which for a window's content are window coordinates, rounded to whole
    // pixels for QTest.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void WalletWindow::settle()
{
    // Counts frames from now and asks for a repaint, so it returns only after a frame drawn after
    // the call; 30 seconds without one throws.
    const int seen = frames_;
    window_->update();
    if (!waitUntil([&] { return frames_ > seen; }, 30'000)) throw std::runtime_error("the window draws no frames");
}

void WalletWindow::click(QQuickItem* item)
{
    if (!item) throw std::runtime_error("nothing to click");
    settle();
    const QString name = item->objectName().isEmpty() ? item->property("text").toString() : item->objectName();
    if (!item->isVisible() || !item->isEnabled()) throw std::runtime_error("not clickable: " + name.toStdString());
    // Settled before and after scrolling, so the centre is read from the layout as finally drawn.
    scrollIntoView(item);
    settle();
    // A centre outside the window throws rather than sending a click that would land nowhere on
    // the item.
    const auto inWindow = [&](QPoint centre) {
        if (!QRect(QPoint(0, 0), window_->size()).contains(centre))
            throw std::runtime_error("outside the window: " + name.toStdString());
        return centre;
    };
    QTest::mouseMove(window_, inWindow(centreOf(item)));
    // The move ran the event loop, where the layout may have moved the item (a line shown above
    // it, say): the press goes where it stands now, with no event between the look and the click.
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, inWindow(centreOf(item)));
}

void WalletWindow::click(const QString& objectName)
{
    QQuickItem* item = find(objectName);
    if (!item) throw std::runtime_error("not shown: " + objectName.toStdString());
    click(item);
}

void WalletWindow::type(const QString& objectName, const QString& text)
{
    QQuickItem* field = find(objectName);
    if (!field) throw std::runtime_error("not shown: " + objectName.toStdString());
    click(field);
    // The click must give the field focus within ten seconds, or the keys would go elsewhere.
    if (!waitUntil([field] { return field->hasActiveFocus(); }, 10'000))
        throw std::runtime_error("no keyboard focus: " + objectName.toStdString());
    // Select all then Backspace clears what the field held, so text replaces it; empty text just
    // clears the field.
    QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window_, Qt::Key_Backspace);
    for (const QChar c : text) QTest::keyClick(window_, c.toLatin1()); // one key per character
}

void WalletWindow::key(Qt::Key key, Qt::KeyboardModifiers modifiers) { QTest::keyClick(window_, key, modifiers); }

void WalletWindow::scrollIntoView(QQuickItem* item)
{
    // The nearest Flickable ancestor is what scrolls; with none the item is left where it is.
    QQuickItem* area = item->parentItem();
    while (area && !area->inherits("QQuickFlickable")) area = area->parentItem();
    if (!area) return;
    const auto sceneRect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
    // Up to 80 turns of three wheel notches each; an item that fits inside the view's scene
    // rectangle ends the loop, and one taller or wider than the view can never fit, ending in the
    // throw below.
    for (int turn = 0; turn < 80; ++turn) {
        const QRectF view = sceneRect(area);
        const QRectF wanted = sceneRect(item);
        if (view.contains(wanted)) return;
        const int notch = wanted.bottom() > view.bottom() ? -120 : 120; // one wheel step down or up
        const QPointF at = view.center();
        const qreal before = area->property("contentY").toReal();
        QTest::mouseMove(window_, at.toPoint());
        // A turn of the wheel is a few notches in quick succession.
        for (int notchInTurn = 0; notchInTurn < 3; ++notchInTurn) {
            QWheelEvent wheel(at, window_->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, notch), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // Timestamps 16 ms apart within a turn, and wheelTime_ keeps growing across calls so
            // no event seems to go back in time.
            wheelTime_ += 16;
            wheel.setTimestamp(wheelTime_);
            QGuiApplication::sendEvent(window_, &wheel);
        }
        wheelTime_ += 1000; // the next turn comes later
        // The wheel flicks the view over the next frames: wait until it has come to rest.
        qreal last = before;
        // Up to 600 frames: stop once contentY has moved and holds still with the view not moving,
        // or has not moved at all because the end in that direction is reached.
        for (int frame = 0; frame < 600; ++frame) {
            settle();
            const qreal now = area->property("contentY").toReal();
            if (now == last && now != before && !area->property("moving").toBool()) break;
            if (now == before && area->property(notch < 0 ? "atYEnd" : "atYBeginning").toBool()) break;
            last = now;
        }
        if (area->property(notch < 0 ? "atYEnd" : "atYBeginning").toBool()
            && !sceneRect(area).contains(sceneRect(item)))
            break; // nothing more to scroll
    }
    if (!sceneRect(area).contains(sceneRect(item))) {
        const QRectF view = sceneRect(area);
        const QRectF wanted = sceneRect(item);
        throw std::runtime_error(QStringLiteral("cannot scroll to %1: (%2,%3 %4x%5) not inside (%6,%7 %8x%9)")
                                     .arg(item->objectName())
                                     .arg(wanted.x())
                                     .arg(wanted.y())
                                     .arg(wanted.width())
                                     .arg(wanted.height())
                                     .arg(view.x())
                                     .arg(view.y())
                                     .arg(view.width())
                                     .arg(view.height())
                                     .toStdString());
    }
}

void WalletWindow::choose(const QString& comboObjectName, const QString& entryText)
{
    QQuickItem* combo = find(comboObjectName);
    if (!combo) throw std::runtime_error("not shown: " + comboObjectName.toStdString());
    // The popup is looked up before the click so a combo without one fails before anything opens.
    auto* popup = combo->property("popup").value<QObject*>();
    if (!popup) throw std::runtime_error("no popup: " + comboObjectName.toStdString());
    click(combo);
    if (!waitUntil([popup] { return popup->property("opened").toBool(); }))
        throw std::runtime_error("the popup did not open: " + comboObjectName.toStdString());
    auto* list = popup->property("contentItem").value<QQuickItem*>();
    QQuickItem* entry = findText(entryText, list);
    if (!entry) throw std::runtime_error("no entry " + entryText.toStdString());
    click(entry);
    if (!waitUntil([popup] { return !popup->property("visible").toBool(); }))
        throw std::runtime_error("the popup did not close: " + comboObjectName.toStdString());
}

QImage WalletWindow::picture(QQuickItem* item) const
{
    // grabWindow gives device pixels, so the item's scene rectangle is scaled by the ratio: at
    // ratio 2 an item at 10,20 sized 100×50 is cut out at 20,40 sized 200×100.
    const QImage whole = window_->grabWindow();
    const qreal scale = whole.devicePixelRatio();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return whole.copy(QRectF(area.topLeft() * scale, area.size() * scale).toRect());
}

std::optional<std::string> WalletWindow::readQR(QQuickItem* item) const
{
    if (!item) return std::nullopt;
    return testing::readQR(picture(item));
}

void WalletWindow::screenshot(const QString& name)
{
    // The folder is made on each call if missing, the window settles so the picture shows the
    // latest state, and a picture with the same name is overwritten.
    QDir().mkpath(QString::fromStdString(screenshots_.string()));
    settle();
    const QImage picture = window_->grabWindow();
    picture.save(QString::fromStdString((screenshots_ / (name.toStdString() + ".png")).string()));
}

} // namespace tarnwell::testing
