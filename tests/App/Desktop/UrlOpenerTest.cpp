#include "App/Desktop/UrlOpener.h"
#include "App/Desktop/Clipboard.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace tarnwell::testing {
namespace {

// A link a person clicks either opens, or is put on the clipboard with a line saying so;
// what is not a web link is neither opened nor copied.
TEST(UrlOpenerTest, ALinkNoBrowserTookIsToldAndCopied)
{
    struct Case {
        const char* name;
        const char* url;
        bool browserTakesIt;
        bool browserAsked;
        const char* message; // empty: nothing to tell
        bool copied;
    };
    const char* noBrowser =
        "No web browser could open the page. Its link is on the clipboard: paste it into a browser.";
    const Case cases[] = {
        {"a browser opens it", "https://mempool.space/signet/tx/ab12", true, true, "", false},
        {"no browser", "https://mempool.space/signet/tx/ab12", false, true, noBrowser, true},
        {"not a web link", "file:///etc/passwd", true, false, "This link cannot be opened.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clipboard clipboard;
        clipboard.copyText(QStringLiteral("before"));
        bool asked = false;
        UrlOpener::setHandler([&](const QUrl&) {
            asked = true;
            return c.browserTakesIt;
        });
        UrlOpener opener;
        const QString message = opener.openOrCopy(QUrl(QString::fromUtf8(c.url)));
        UrlOpener::setHandler(nullptr);
        EXPECT_EQ(asked, c.browserAsked);
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_EQ(clipboard.text(), c.copied ? QString::fromUtf8(c.url) : QStringLiteral("before"));
    }
}

} // namespace
} // namespace tarnwell::testing
