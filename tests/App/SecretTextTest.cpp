#include "App/SecretText.h"

#include <QObject>
#include <QVariant>

#include <gtest/gtest.h>

namespace tarnwell::testing {
namespace {

// A stand-in for a field: what the reads look at is its `text` and `cursorPosition`.
struct Field {
    explicit Field(const QString& text, int cursor = 0)
    {
        object.setProperty("text", text);
        object.setProperty("cursorPosition", cursor);
    }
    QString text() const { return object.property("text").toString(); }
    int cursor() const { return object.property("cursorPosition").toInt(); }
    QObject object;
};

// A password read from its field holds no line break, whatever a paste put there; the text as
// typed comes beside it only when it held one.
TEST(SecretTextTest, APasswordIsReadWithoutLineBreaks)
{
    const struct {
        QString typed;
        QString read;
    } cases[] = {
        {QStringLiteral("abcdefgh\n"), QStringLiteral("abcdefgh")},
        {QStringLiteral("abcd\r\nefgh\r\n"), QStringLiteral("abcdefgh")},
        {QStringLiteral("\nabcd") + QChar(QChar::LineSeparator) + QStringLiteral("efgh")
             + QChar(QChar::ParagraphSeparator),
         QStringLiteral("abcdefgh")},
        {QStringLiteral("with spaces\t "), QStringLiteral("with spaces\t ")},
        {QStringLiteral("\u00e9t\u00e9 \U0001F600"), QStringLiteral("\u00e9t\u00e9 \U0001F600")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        const Field field(c.typed);
        EXPECT_EQ(passwordFieldText(&field.object), c.read) << c.typed.toStdString();
        const KeyManager::Password password = securePassword(&field.object);
        EXPECT_EQ(displayText(password.text), c.read) << c.typed.toStdString();
        EXPECT_EQ(displayText(password.asTyped), c.read == c.typed ? QString() : c.typed) << c.typed.toStdString();
        EXPECT_EQ(displayText(securePassword(c.typed).asTyped), displayText(password.asTyped));
        // What the field holds is not changed by a read.
        EXPECT_EQ(field.text(), c.typed);
    }
    EXPECT_TRUE(securePassword(nullptr).empty());
}

// A paste's line breaks leave the field, and the cursor stays after what was pasted.
TEST(SecretTextTest, AFieldDropsItsLineBreaksWhereTheCursorIs)
{
    const struct {
        QString text;
        int cursor;
        QString kept;
        int keptCursor;
    } cases[] = {
        {QStringLiteral("abcdefgh\n"), 9, QStringLiteral("abcdefgh"), 8},
        {QStringLiteral("ab\r\ncdXY"), 6, QStringLiteral("abcdXY"), 4},
        {QStringLiteral("a\nb\nc"), 2, QStringLiteral("abc"), 1},
        {QStringLiteral("no break"), 3, QStringLiteral("no break"), 3},
    };
    for (const auto& c : cases) {
        Field field(c.text, c.cursor);
        dropLineBreaks(&field.object);
        EXPECT_EQ(field.text(), c.kept) << c.text.toStdString();
        EXPECT_EQ(field.cursor(), c.keptCursor) << c.text.toStdString();
    }
}

} // namespace
} // namespace tarnwell::testing
