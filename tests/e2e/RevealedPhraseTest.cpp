// The phrase Settings reveals can be selected and copied, but what is selected never becomes the
// X11 primary selection, which every program on the display can read; a copy put on the
// clipboard is taken off when the phrase is hidden, when Settings closes, when its window is
// closed and at the lock.

#include "e2e/E2eFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <functional>
#include <vector>

namespace tarnwell::testing {
namespace {

class RevealedPhraseTest : public E2eTest { };

// Whether any word of the test phrase is in `text`: a selection of one word counts.
bool holdsPhrase(const QString& text)
{
    return text.contains(QLatin1String("abandon")) || text.contains(QLatin1String("about"));
}

QString primarySelection() { return QGuiApplication::clipboard()->text(QClipboard::Selection); }
QString clipboardText() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

TEST_F(RevealedPhraseTest, TheSelectedPhraseNeverReachesThePrimarySelectionAndItsCopyGoesWithIt)
{
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    auto app = start();
    importWallet(*app);

    struct Ending {
        const char* name;
        std::function<void()> end;
        std::function<void()> before = {}; // on the home screen, before Settings opens
    };
    const std::vector<Ending> endings{
        {"Hide",
         [&] {
             app->click(QStringLiteral("hideButton"));
             ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("phraseBox")); }));
         }},
        {"Settings closed", [&] { closeSheet(*app); }},
        {"the lock",
         [&] {
             app->state().lock();
             ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("unlockView")); }));
             unlock(*app);
         }},
        // With another window open, the one that shows the phrase closed.
        {"its window closed",
         [&] {
             app->closeWindow();
             ASSERT_EQ(app->windows().size(), 1u);
             EXPECT_TRUE(app->shows(QStringLiteral("homeView")));
         },
         [&] {
             app->key(Qt::Key_N, Qt::ControlModifier);
             ASSERT_TRUE(waitUntil([&] { return app->windows().size() == 2; }));
         }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        if (ending.before) {
            ASSERT_NO_FATAL_FAILURE(ending.before());
        }
        openSettings(*app);
        app->type(QStringLiteral("exportPasswordField"), QString::fromLatin1(e2ePassword));
        app->click(QStringLiteral("revealButton"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("phraseBox")); }));

        // A word double-clicked, then all of it: selected in the item, never offered to the display.
        QQuickItem* phrase = app->find(QStringLiteral("phraseText"));
        ASSERT_TRUE(phrase);
        app->click(phrase);
        const QPoint firstWord = phrase->mapToScene(QPointF(12, phrase->height() / 2)).toPoint();
        QTest::mouseDClick(app->window(), Qt::LeftButton, Qt::NoModifier, firstWord);
        app->settle();
        EXPECT_TRUE(holdsPhrase(phrase->property("selectedText").toString()));
        EXPECT_FALSE(holdsPhrase(primarySelection()));
        app->key(Qt::Key_A, Qt::ControlModifier);
        app->settle();
        EXPECT_TRUE(holdsPhrase(phrase->property("selectedText").toString()));
        EXPECT_FALSE(holdsPhrase(primarySelection()));

        // Copying still works...
        app->key(Qt::Key_C, Qt::ControlModifier);
        app->settle();
        EXPECT_EQ(clipboardText(), QString::fromLatin1(testPhrase));

        // ...and the copy goes with the phrase.
        ASSERT_NO_FATAL_FAILURE(ending.end());
        EXPECT_FALSE(holdsPhrase(clipboardText()));
        EXPECT_FALSE(holdsPhrase(primarySelection()));
        if (app->shows(QStringLiteral("settingsView"))) closeSheet(*app);
    }

    // What the user copied elsewhere is theirs: a clipboard that no longer holds the phrase is
    // left as it is.
    openSettings(*app);
    app->type(QStringLiteral("exportPasswordField"), QString::fromLatin1(e2ePassword));
    app->click(QStringLiteral("revealButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("phraseBox")); }));
    app->click(QStringLiteral("phraseText"));
    app->key(Qt::Key_A, Qt::ControlModifier);
    app->key(Qt::Key_C, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    app->click(QStringLiteral("hideButton"));
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("phraseBox")); }));
    EXPECT_EQ(clipboardText(), QStringLiteral("something else"));
    closeSheet(*app);
}

} // namespace
} // namespace tarnwell::testing
