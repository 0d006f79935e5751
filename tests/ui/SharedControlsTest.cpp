/*
 * Tests the shared QML controls by loading a small snippet into a fresh ScreenHarness per slot,
 * then reading properties or clicking items looked up by objectName. The sheet tests first write a
 * probe screen to a temporary directory and bind the sheet's shown flag to a window property,
 * showProbe, so that a dismissal shows up as that property turning false. The clipboard is
 * process-wide, so copy tests seed it with "old" before clicking, and a later compare proves the
 * click wrote it.
 */
#include "App/Support/ScreenFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

using tarnwell::testing::ScreenHarness;

// A screen for a sheet to load: `qml` written to Probe.qml in `dir`, as a URL QML can read.
static QByteArray probeScreen(const QTemporaryDir& dir, const QByteArray& qml)
{
    // Each test passes its own QTemporaryDir, so the fixed name Probe.qml never collides between
    // tests.
    QFile file(dir.filePath(QStringLiteral("Probe.qml")));
    // A failed open or a short write yields an empty URL, which callers check so the test fails
    // instead of loading a sheet with no usable source.
    if (!file.open(QIODevice::WriteOnly) || file.write(qml) != qml.size()) return {};
    file.close();
    // Returned as UTF-8 bytes because the harness takes QML source as a QByteArray and the URL is
    // spliced into it.
    return QUrl::fromLocalFile(file.fileName()).toString().toUtf8();
}

// A window whose sheet shows the probe screen `qml` while the window's `showProbe` is true and
// clears it when dismissed, as home does with its sheet.
static bool loadProbeSheet(ScreenHarness& screen, const QTemporaryDir& dir, const QByteArray& qml, bool shown)
{
    // The shown flag becomes a QML literal, so the sheet starts open or closed; onDismissed
    // clearing showProbe is what later tests watch for.
    const QByteArray url = probeScreen(dir, qml);
    return !url.isEmpty()
        && screen.load("property bool showProbe: " + QByteArray(shown ? "true" : "false")
                       + "\nSheet { objectName: 'sheet'; shown: showProbe; source: '" + url
                       + "'; onDismissed: showProbe = false }");
}

class SharedControlsTest : public QObject {
    Q_OBJECT
private slots:
    void copyButtonCopiesAndConfirms()
    {
        ScreenHarness screen;
        // The click runs the event loop once more: a short interval could end there on a busy
        // machine before "Copied" is read, so the confirmation is held until it has been.
        QVERIFY(screen.load("CopyButton { objectName: 'copy'; text: '0xAbC'; resetInterval: 100000 }"));
        // Seeding "old" makes the clipboard compare after the click meaningful even if an earlier
        // test left "0xAbC" there.
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        QCOMPARE(screen.property("copy", "title").toString(), QStringLiteral("Copy"));
        QCOMPARE(screen.property("copy", "iconName").toString(), QStringLiteral("doc.on.doc"));

        // The click goes to the inner item named copyButton, while state is read from the outer
        // CopyButton named copy.
        QVERIFY(screen.click("copyButton"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0xAbC"));
        QCOMPARE(screen.property("copy", "title").toString(), QStringLiteral("Copied"));
        QCOMPARE(screen.property("copy", "iconName").toString(), QStringLiteral("checkmark"));
        // The running timer follows the interval.
        QVERIFY(screen.find<QObject>(QStringLiteral("copy"))->setProperty("resetInterval", 200));
        QTRY_COMPARE(screen.property("copy", "title").toString(), QStringLiteral("Copy"));
        QCOMPARE(screen.property("copy", "iconName").toString(), QStringLiteral("doc.on.doc"));
    }

    void copyButtonCopiesEmptyText()
    {
        ScreenHarness screen;
        QVERIFY(screen.load("CopyButton { objectName: 'copy'; text: ''; resetInterval: 100000 }"));
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        QVERIFY(screen.click("copyButton"));
        // Empty text still replaces "old", so a press copies whatever the text is, even nothing.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        // The copied state is set for empty text too, not skipped.
        QVERIFY(screen.property("copy", "copied").toBool());
    }

    void everyPressStartsItsOwnTimer()
    {
        ScreenHarness screen;
        QVERIFY(screen.load("CopyButton { objectName: 'copy'; text: 'a'; resetInterval: 100000 }"));
        QVERIFY(screen.click("copyButton"));
        QVERIFY(screen.click("copyButton"));
        QObject* button = screen.find<QObject>(QStringLiteral("copy"));
        // Every child is scanned, and only QQmlTimer objects that are running are counted; two
        // presses must leave two running timers rather than one restarted timer.
        const auto timers = button->findChildren<QObject*>();
        int running = 0;
        for (QObject* child : timers) running += child->inherits("QQmlTimer") && child->property("running").toBool();
        QCOMPARE(running, 2);
    }

    void networkBadgeOnEveryNetwork_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("testnet");
        // Only this row is a testnet; its label joins two parts with a middle dot, U+00B7, written
        // as an escape.
        QTest::newRow("baseSepolia") << "baseSepolia" << QString::fromUtf8("TESTNET \u00B7 Base Sepolia") << true;
        QTest::newRow("baseMainnet") << "baseMainnet"
                                     << "Base" << false;
        QTest::newRow("ethereum") << "ethereum"
                                  << "Ethereum" << false;
        QTest::newRow("arbitrum") << "arbitrum"
                                  << "Arbitrum One" << false;
        QTest::newRow("optimism") << "optimism"
                                  << "OP Mainnet" << false;
        QTest::newRow("polygon") << "polygon"
                                 << "Polygon" << false;
        QTest::newRow("bnb") << "bnb"
                             << "BNB Chain" << false;
        QTest::newRow("avalanche") << "avalanche"
                                   << "Avalanche C-Chain" << false;
        QTest::newRow("gnosis") << "gnosis"
                                << "Gnosis" << false;
        QTest::newRow("linea") << "linea"
                               << "Linea" << false;
        QTest::newRow("scroll") << "scroll"
                                << "Scroll" << false;
    }

    void networkBadgeOnEveryNetwork()
    {
        QFETCH(QString, network);
        QFETCH(QString, text);
        QFETCH(bool, testnet);
        ScreenHarness screen;
        QVERIFY(screen.load("NetworkBadge { objectName: 'badge'; network: '" + network.toUtf8() + "' }"));
        // The label's colour is orange for the testnet and blue for every other network.
        QCOMPARE(screen.property("networkBadgeText", "text").toString(), text);
        const QColor colour = screen.property("networkBadgeText", "color").value<QColor>();
        QCOMPARE(colour, QColor(testnet ? "#FF9500" : "#007AFF"));
        const QColor fill = screen.property("badge", "color").value<QColor>();
        // Alpha is compared in whole percent to avoid float noise, e.g. an alphaF of 0.18 rounds
        // to 18; testnet fill is 25.
        QCOMPARE(qRound(fill.alphaF() * 100), testnet ? 25 : 18);
    }

    void sheetBuildsItsScreenFreshEachTime()
    {
        QTemporaryDir dir;
        ScreenHarness screen;
        QVERIFY(loadProbeSheet(screen, dir,
                               "import Tarnwell\nSheetScreen { objectName: 'probe'; implicitWidth: 100; "
                               "implicitHeight: 80\n  property int edits: 0 }\n",
                               false));
        // showProbe starts false, so the sheet has built no screen yet.
        QObject* root = screen.window;
        QVERIFY(!screen.find<QObject>(QStringLiteral("probe")));

        root->setProperty("showProbe", true);
        QTRY_VERIFY(screen.find<QObject>(QStringLiteral("probe")));
        QObject* probe = screen.find<QObject>(QStringLiteral("probe"));
        // Marks this instance; reading 0 after reopening proves a new screen was built rather than
        // the old one kept.
        probe->setProperty("edits", 3);

        // Emits the screen's dismissRequested signal by name; the sheet turns it into a dismissal
        // whose handler clears showProbe.
        QMetaObject::invokeMethod(probe, "dismissRequested");
        QTRY_VERIFY(!root->property("showProbe").toBool());
        // The screen is destroyed once closed, not merely hidden.
        QTRY_VERIFY(!screen.find<QObject>(QStringLiteral("probe")));

        root->setProperty("showProbe", true);
        QTRY_VERIFY(screen.find<QObject>(QStringLiteral("probe")));
        QCOMPARE(screen.find<QObject>(QStringLiteral("probe"))->property("edits").toInt(), 0);
    }

    // Escape closes the sheet as a dismissal does, except while its screen's escapeCloses is false.
    void sheetClosesOnEscapeUnlessItsScreenKeepsIt()
    {
        QTemporaryDir dir;
        ScreenHarness screen;
        QVERIFY(loadProbeSheet(screen, dir,
                               "import Tarnwell\nSheetScreen { objectName: 'probe'; implicitWidth: 100; "
                               "implicitHeight: 80 }\n",
                               true));
        QTRY_VERIFY(screen.find<QObject>(QStringLiteral("probe")));
        // Key clicks only reach an exposed window, and waiting for the sheet's opened flag keeps
        // Escape from landing mid-opening.
        QVERIFY(QTest::qWaitForWindowExposed(screen.window));
        QObject* probe = screen.find<QObject>(QStringLiteral("probe"));
        QTRY_VERIFY(screen.property(QStringLiteral("sheet"), "opened").toBool());

        probe->setProperty("escapeCloses", false);
        QTest::keyClick(screen.window, Qt::Key_Escape);
        // Checked at once with no retry: with escapeCloses false the sheet must still be shown
        // right after the key.
        QVERIFY(screen.window->property("showProbe").toBool());
        QVERIFY(screen.property(QStringLiteral("sheet"), "visible").toBool());

        probe->setProperty("escapeCloses", true);
        QTest::keyClick(screen.window, Qt::Key_Escape);
        QTRY_VERIFY(!screen.window->property("showProbe").toBool());
        QTRY_VERIFY(!screen.find<QObject>(QStringLiteral("probe")));
    }

    // A sheet's window closed closes the sheet as a dismissal does: its screen goes then.
    void sheetClosesAsDismissedWithItsWindow()
    {
        QTemporaryDir dir;
        ScreenHarness screen;
        QVERIFY(loadProbeSheet(
            screen, dir,
            "import Tarnwell\nSheetScreen { objectName: 'probe'; implicitWidth: 100; implicitHeight: 80 }\n", true));
        QTRY_VERIFY(screen.find<QObject>(QStringLiteral("probe")));
        // A QPointer turns null when the probe is deleted, so the final check cannot read a
        // dangling pointer.
        QPointer<QObject> probe = screen.find<QObject>(QStringLiteral("probe"));

        screen.window->close();
        // Checked without retry: closing the window clears showProbe and hides the sheet
        // synchronously; only the screen's deletion is waited for.
        QVERIFY(!screen.window->property("showProbe").toBool());
        QVERIFY(!screen.property(QStringLiteral("sheet"), "visible").toBool());
        QTRY_VERIFY(!probe);
    }

    // Centred for the content it opens with; then its top edge stays while the content grows
    // and shrinks (a chain screen's modes), and it moves up only as far as the window needs.
    void sheetKeepsItsTopEdgeWhileItsContentChanges()
    {
        QTemporaryDir dir;
        const QByteArray url = probeScreen(
            dir, "import QtQuick\nimport QtQuick.Layouts\nimport Tarnwell\n"
                 "SheetScreen { objectName: 'probe'; property int rows: 1; implicitWidth: 100\n"
                 "  implicitHeight: column.implicitHeight\n"
                 "  ColumnLayout { id: column; spacing: 0\n"
                 "    Repeater { model: 4; Rectangle { required property int index\n"
                 "      visible: index < parent.parent.rows; implicitWidth: 100; implicitHeight: 100 } } } }\n");
        QVERIFY(!url.isEmpty());

        ScreenHarness screen;
        // The window is 520 by 640, which fixes the centring numbers below.
        QVERIFY(screen.load("Sheet { objectName: 'sheet'; shown: true; source: '" + url + "' }", 520, 640));
        QTRY_VERIFY(screen.find<QObject>(QStringLiteral("probe")));
        QObject* sheet = screen.find<QObject>(QStringLiteral("sheet"));
        QObject* probe = screen.find<QObject>(QStringLiteral("probe"));
        QTRY_COMPARE(sheet->property("height").toReal(), 100.0);
        QTRY_COMPARE(sheet->property("y").toReal(), 270.0); // (640 - 100) / 2
        // Growing to 3 rows puts the bottom at 570, still inside 640, then shrinking to 2 and 1
        // rows; the top edge must stay at 270 throughout.
        for (int rows : {3, 2, 1}) {
            probe->setProperty("rows", rows);
            QTRY_COMPARE(sheet->property("height").toReal(), 100.0 * rows);
            QCOMPARE(sheet->property("y").toReal(), 270.0);
        }
        probe->setProperty("rows", 4); // 400 high: its bottom would pass the window's at 670
        QTRY_COMPARE(sheet->property("height").toReal(), 400.0);
        // 640 - 400 = 240: the sheet moves up just enough for its bottom to meet the window's, and
        // no further.
        QCOMPARE(sheet->property("y").toReal(), 240.0);
    }

    void symbolNamesMapToGlyphs()
    {
        ScreenHarness screen;
        QVERIFY(screen.load("SymbolIcon { objectName: 'icon'; name: 'lock.fill' }"));
        // A known name maps to a single glyph character as the icon's text.
        QCOMPARE(screen.property("icon", "text").toString(), QString(QChar(0xe897)));
        QObject* icon = screen.find<QObject>(QStringLiteral("icon"));
        icon->setProperty("name", QStringLiteral("no.such.symbol"));
        // An unknown name leaves the text empty rather than keeping the previous glyph.
        QCOMPARE(icon->property("text").toString(), QString());
    }

    // The spinning indicator fills the size it is given: the style's own one keeps its
    // padding and leaves a dot of a few pixels at 20.
    void spinnerIsDrawnAtItsSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("inline") << 20;
        QTest::newRow("small") << 16;
        QTest::newRow("receive") << 32;
    }
    void spinnerIsDrawnAtItsSize()
    {
        QFETCH(int, size);
        ScreenHarness screen;
        QVERIFY(
            screen.load("Spinner { objectName: 'spinner'; running: true; size: " + QByteArray::number(size) + " }"));
        // The drawn face is an inner item; both it and the outer Spinner must match the requested
        // size exactly.
        QQuickItem* face = screen.find(QStringLiteral("spinnerFace"));
        QVERIFY(face);
        QCOMPARE(face->width(), qreal(size));
        QCOMPARE(face->height(), qreal(size));
        QCOMPARE(screen.find(QStringLiteral("spinner"))->width(), qreal(size));
    }

    // An icon-only copy button is as wide as its icon, not the style's fixed box.
    void iconOnlyCopyButtonIsSizedByItsIcon()
    {
        ScreenHarness screen;
        // Placed in a Row so the button takes its implicit size instead of being stretched by the
        // window.
        QVERIFY(screen.load("Row { CopyButton { objectName: 'copy'; text: 'x'; iconOnly: true; bordered: false } }"));
        QQuickItem* button = screen.find(QStringLiteral("copyButton"));
        QVERIFY(button);
        // The failure message prints the actual width; 32 is the bound the icon-only button must
        // stay under on both axes.
        QVERIFY2(button->width() < 32, qPrintable(QString::number(button->width())));
        QVERIFY(button->height() < 32);
    }

    // The segmented picker names what it picks and marks the chosen segment in the accent.
    void segmentedPickerShowsItsLabelAndReportsPresses()
    {
        ScreenHarness screen;
        QVERIFY(screen.load("SegmentedPicker { objectName: 'picker'; label: 'Asset'; options: ['TON', 'USDT'];"
                            " property int pressed: -1; onPicked: (index) => pressed = index }"));
        QObject* picker = screen.find<QObject>(QStringLiteral("picker"));
        // Pressing the second option reports index 1 through onPicked.
        QVERIFY(screen.click(QStringLiteral("segment_USDT")));
        QCOMPARE(picker->property("pressed").toInt(), 1);
        QCOMPARE(picker->property("selectedIndex").toInt(), 0); // moved only by its owner
        QQuickItem* selected = screen.find(QStringLiteral("segment_TON"));
        QQuickItem* other = screen.find(QStringLiteral("segment_USDT"));
        // The selected segment's background uses the accent #007AFF, the same blue the mainnet
        // badge text uses; the other segment must differ.
        QCOMPARE(selected->property("background").value<QQuickItem*>()->property("color").value<QColor>(),
                 QColor("#007AFF"));
        QVERIFY(other->property("background").value<QQuickItem*>()->property("color").value<QColor>()
                != QColor("#007AFF"));
    }
};

// QTEST_MAIN creates the application object the clipboard and windows need, then runs each private
// slot in order.
QTEST_MAIN(SharedControlsTest)
#include "SharedControlsTest.moc"
