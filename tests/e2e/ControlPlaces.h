#pragma once

// Where the controls a person is about to use stand in the window, to see that a line which
// appears, grows or goes leaves them there.

#include "App/Support/LocalRun.h"
#include "e2e/WalletWindow.h"

#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

// Readable places in failure messages.
inline void PrintTo(const QPointF& point, std::ostream* out) { *out << point.x() << "," << point.y(); }

namespace tarnwell::testing {

using Places = std::map<QString, QPointF>;

// Where each named control stands in the window now.
inline Places places(WalletWindow& app, const QStringList& names)
{
    app.settle();
    Places at;
    for (const QString& name : names) {
        QQuickItem* item = app.find(name);
        at[name] = item ? item->mapToScene(QPointF(0, 0)) : QPointF(-1, -1);
    }
    return at;
}

inline void expectUnmoved(const Places& before, const Places& after, const char* when)
{
    for (const auto& [name, place] : before) {
        EXPECT_EQ(after.at(name), place) << name.toStdString() << " moved when " << when;
    }
}

// An error a press brings: `press` (one of `controls`) brings the line `error`, reading
// `text` (any text where empty), and none of `controls` has moved for it.
struct ErrorPress {
    QStringList controls;
    QString press;
    QString error;
    QString text;
    const char* when;
};

inline void expectInPlace(WalletWindow& app, const ErrorPress& step)
{
    const Places before = places(app, step.controls);
    app.click(step.press);
    ASSERT_TRUE(waitUntil([&] { return app.shows(step.error); }));
    if (!step.text.isEmpty()) {
        EXPECT_EQ(app.text(step.error), step.text);
    }
    expectUnmoved(before, places(app, step.controls), step.when);
}

} // namespace tarnwell::testing
