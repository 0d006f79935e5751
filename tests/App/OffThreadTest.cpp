// Qt's own checks stay on in this file whatever the build type: a continuation that
// reaches a context which is gone must be caught here, not only in a debug build.
#define QT_FORCE_ASSERTS

#include "App/OffThread.h"
#include "fakes/Gate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace tarnwell::testing {
namespace {

bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Work held on a gate until the test lets it end.
QFuture<Outcome<int>> heldWork(Gate& gate, std::shared_ptr<std::atomic<bool>> ended)
{
    return offThread([&gate, ended] {
        gate.pass();
        *ended = true;
        return 7;
    });
}

// Awaits `work` on `context` and hands what arrived to `apply`; what it holds goes when it ends.
template <class F>
QCoro::Task<> applyWhenDone(QFuture<Outcome<int>> work, QObject* context, F apply)
{
    auto landing = whenDone(std::move(work), context);
    std::optional<Outcome<int>> outcome = co_await std::move(landing);
    if (outcome) apply(*outcome);
}

TEST(WhenDoneTest, ResultArrivesOnTheContextThroughTheEventLoop)
{
    QObject context;
    int seen = 0;
    QFuture<Outcome<int>> work = offThread([] { return 7; });
    work.waitForFinished();
    applyWhenDone(std::move(work), &context, [&](Outcome<int> outcome) { seen = outcome.value.value_or(-1); });
    // Already finished, yet not applied inside the call that awaited it.
    EXPECT_EQ(seen, 0);
    ASSERT_TRUE(runUntil([&] { return seen != 0; }));
    EXPECT_EQ(seen, 7);
}

TEST(WhenDoneTest, NothingRunsForAContextThatIsGoneOrWasNeverThere)
{
    struct Case {
        const char* name;
        bool contextGoesFirst; // false: no context at all
    };
    for (const Case& c : {Case{"context destroyed while the work runs", true}, Case{"no context given", false}}) {
        SCOPED_TRACE(c.name);
        Gate gate;
        gate.hold();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        auto held = std::make_shared<int>(0);
        bool applied = false;
        {
            auto context = std::make_unique<QObject>();
            applyWhenDone(heldWork(gate, ended), c.contextGoesFirst ? context.get() : nullptr,
                          [&applied, held](Outcome<int>) { applied = true; });
        }
        ASSERT_TRUE(gate.waitForArrivals(1));
        gate.open();
        ASSERT_TRUE(runUntil([&] { return ended->load(); }));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(applied);
        // What the continuation held is let go too.
        ASSERT_TRUE(runUntil([&] { return held.use_count() == 1; }));
    }
}

} // namespace
} // namespace tarnwell::testing
