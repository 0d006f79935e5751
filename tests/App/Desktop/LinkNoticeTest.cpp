#include "App/Support/LocalRun.h"
#include "App/Support/ScreenFixture.h"

#include "App/Desktop/UrlOpener.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <functional>

namespace tarnwell::testing {
namespace {

constexpr const char* page = "https://mempool.space/signet/tx/ab12";
constexpr const char* noBrowser =
    "No web browser could open the page. Its link is on the clipboard: paste it into a browser.";

// A view with a link and something else to press in it, a place outside it, and its line.
constexpr const char* layout = R"(
Item {
    anchors.fill: parent
    Item {
        id: view
        objectName: "view"
        width: 300
        height: 200
        Rectangle { objectName: "link"; width: 100; height: 30
            MouseArea { objectName: "linkArea"; anchors.fill: parent; onClicked: line.open("https://mempool.space/signet/tx/ab12") }
        }
        Rectangle { objectName: "other"; y: 60; width: 100; height: 30 }
        LinkMessage { id: line; objectName: "line"; y: 120; width: 300 }
    }
    Rectangle { objectName: "outside"; y: 300; width: 100; height: 30 }
}
)";

class LinkNoticeTest : public ScreenTest {
public:
    void SetUp() override
    {
        UrlOpener::setHandler([this](const QUrl&) { return browser; });
        ASSERT_TRUE(load(layout));
    }
    void TearDown() override { UrlOpener::setHandler(nullptr); }

    QString line() const { return shown("line") ? text("line") : QString(); }
    // A press and release at the middle of `name`, whatever it is.
    void press(const QString& name) { ASSERT_TRUE(click(name)); }
    void key(Qt::Key key) { pressKey(key); }
    // The link clicked with no browser to take it: the line tells so.
    void failedClick()
    {
        browser = false;
        press(QStringLiteral("linkArea"));
        ASSERT_EQ(line(), QString::fromLatin1(noBrowser));
        ASSERT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(page));
    }

    bool browser = false;
};

// The line speaks of the click that brought it: the next action in its view ends it, and
// so does the clipboard losing the link; what happens elsewhere leaves it.
TEST_F(LinkNoticeTest, TheLineGoesWithTheNextActionInItsView)
{
    struct Case {
        const char* name;
        std::function<void(LinkNoticeTest&)> then;
        bool stays;
    };
    const Case cases[] = {
        {"a press elsewhere in the view", [](LinkNoticeTest& t) { t.press(QStringLiteral("other")); }, false},
        {"a key", [](LinkNoticeTest& t) { t.key(Qt::Key_Tab); }, false},
        {"the view hidden", [](LinkNoticeTest& t) { t.find(QStringLiteral("view"))->setVisible(false); }, false},
        {"another copy",
         [](LinkNoticeTest&) { QGuiApplication::clipboard()->setText(QStringLiteral("something else")); }, false},
        {"the link opened after all",
         [](LinkNoticeTest& t) {
             t.browser = true;
             t.press(QStringLiteral("linkArea"));
         },
         false},
        {"a press outside the view", [](LinkNoticeTest& t) { t.press(QStringLiteral("outside")); }, true},
        {"a modifier alone", [](LinkNoticeTest& t) { t.key(Qt::Key_Shift); }, true},
        {"the link copied again", [](LinkNoticeTest& t) { t.press(QStringLiteral("linkArea")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        find(QStringLiteral("view"))->setVisible(true);
        ASSERT_NO_FATAL_FAILURE(failedClick());
        c.then(*this);
        EXPECT_EQ(line(), c.stays ? QString::fromLatin1(noBrowser) : QString());
    }
}

TEST_F(LinkNoticeTest, ALinkThatOpensLeavesNothingToSay)
{
    browser = true;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    press(QStringLiteral("linkArea"));
    EXPECT_EQ(line(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

} // namespace
} // namespace tarnwell::testing
