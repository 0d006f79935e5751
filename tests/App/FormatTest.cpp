#include "App/Format.h"

#include <gtest/gtest.h>

namespace tarnwell::testing {
namespace {

// A failed save says why, what holds meanwhile and that saving is tried again; no line while
// saving works.
TEST(FormatTest, SaveFailureLines)
{
    EXPECT_EQ(Format::saveFailureLine(QStringLiteral("The history could not be saved: Is a directory."),
                                      QStringLiteral("Sends stay listed")),
              QStringLiteral("The history could not be saved: Is a directory. Sends stay listed until the app quits; "
                             "saving is tried again with the next change."));
    EXPECT_EQ(Format::preferencesSaveLine(QStringLiteral("The settings could not be saved: Disk full.")),
              QStringLiteral("The settings could not be saved: Disk full. The change holds until the app quits; "
                             "saving is tried again with the next change."));
    EXPECT_EQ(Format::saveFailureLine(QString(), QStringLiteral("Sends stay listed")), QString());
    EXPECT_EQ(Format::preferencesSaveLine(QString()), QString());
}

} // namespace
} // namespace tarnwell::testing
