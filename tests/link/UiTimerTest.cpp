/*
 * Checks a periodic UI timer and a blocking sleep against real elapsed time. The timer needs the
 * Qt event loop to tick, so qWait and qWaitFor let it run, while SleepMs stands for a busy UI
 * thread in which ticks fall due unhandled. Lower time bounds catch ticks that come too early, and
 * waits that outlast a period catch ticks that should have been cancelled.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <string>
#include <vector>

#include "CoreApp.h"
#include "link/SleepMs.h"
#include "link/UiTimer.h"

namespace pelmora::test {
namespace {

class UiTimerTest : public testing::Test {
  protected:
    UiTimerTest() {
        EnsureCoreApplication();
        // Connected before any slot a test adds, and Qt calls slots in connection order, so ticks
        // is already raised when those run.
        QObject::connect(&timer, &UiTimer::TimerTick, [this] { ++ticks; });
    }

    // Milliseconds from since to the next tick, or -1 when none comes in time.
    qint64 NextTickAfter(const QElapsedTimer& since, int timeoutMs = 3000) {
        // Counts from the present value, so ticks already handled do not satisfy the wait.
        const int before = ticks;
        if (!QTest::qWaitFor([&] { return ticks > before; }, timeoutMs)) {
            return -1;
        }
        return since.elapsed();
    }

    UiTimer timer;
    int ticks = 0;
};

// A restarted countdown would tick after a second timer started just before the repeated
// call; the kept one ticks 300 ms before it, however late the event loop gets there.
TEST_F(UiTimerTest, SamePeriodKeepsTheRunningPhase) {
    std::vector<std::string> order;
    QElapsedTimer started;
    qint64 keptAt = -1;
    QObject::connect(&timer, &UiTimer::TimerTick, [&] {
        order.push_back("kept");
        keptAt = started.elapsed();
    });
    UiTimer restarted;
    QObject::connect(&restarted, &UiTimer::TimerTick, [&] { order.push_back("restarted"); });
    started.start();
    timer.SetPeriod(600);
    QTest::qWait(300);
    restarted.SetPeriod(600);
    // The kept countdown is due at 600 ms and the other timer at 900 ms; a restart here would move
    // the first to 900 ms as well, behind the second.
    timer.SetPeriod(600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !order.empty(); }, 3000));
    EXPECT_EQ(order.front(), "kept") << "the countdown restarted";
    EXPECT_GE(keptAt, 590);
}

struct Restart {
    const char* name;
    std::int32_t first;
    std::vector<std::int32_t> then;  // applied after a busy spell long enough for a due tick
    std::int32_t period;
};

TEST_F(UiTimerTest, ChangedPeriodCancelsTheDueTickAndStartsAFullPeriod) {
    const Restart cases[] = {
        {"stop then the same period", 600, {0, 600}, 600},
        {"a longer period", 100, {400}, 400},
        {"a shorter period", 600, {400}, 400},
        {"negative then a period", 300, {-1, 300}, 300},
    };
    for (const Restart& c : cases) {
        UiTimer local;
        int localTicks = 0;
        QObject::connect(&local, &UiTimer::TimerTick, [&] { ++localTicks; });
        local.SetPeriod(c.first);
        // The tick falls due in this sleep but stays unhandled, since no events run. With a first
        // period of 600 the sleep lasts 650 ms.
        SleepMs(c.first + 50);
        QElapsedTimer changed;
        // Measured from just before the change: a leftover due tick would arrive at almost 0 ms,
        // not after the full new period.
        changed.start();
        for (const std::int32_t ms : c.then) {
            local.SetPeriod(ms);
        }
        EXPECT_EQ(local.Period(), c.period) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return localTicks > 0; }, 3000)) << c.name;
        EXPECT_GE(changed.elapsed(), c.period - 10) << c.name;
    }
}

TEST_F(UiTimerTest, ZeroOrNegativeStops) {
    for (const std::int32_t stop : {0, -5}) {
        timer.SetPeriod(100);
        timer.SetPeriod(stop);
        EXPECT_EQ(timer.Period(), 0);
        // At the 100 ms period set first, about three ticks would have come in this time.
        QTest::qWait(350);
        EXPECT_EQ(ticks, 0) << stop;
    }
}

TEST_F(UiTimerTest, ABusySpellLeavesAtMostOneTick) {
    timer.SetPeriod(300);
    SleepMs(1000);
    QElapsedTimer woke;
    woke.start();
    ASSERT_GE(NextTickAfter(woke, 1000), 0);
    // Three periods passed in the sleep, at 300, 600 and 900 ms, but only one tick may result.
    // This wait ends near 1100 ms, before the next regular tick at 1200 ms could blur the count.
    QTest::qWait(100);
    EXPECT_EQ(ticks, 1);
}

TEST_F(UiTimerTest, HookRunsFirstAndAPeriodChangeInItCancelsThatTick) {
    std::vector<std::string> order;
    QObject::connect(&timer, &UiTimer::TimerTick, [&] { order.push_back("tick"); });
    timer.SetBeforeTick([&] { order.push_back("hook"); });
    timer.SetPeriod(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, 2000));
    EXPECT_EQ(order, (std::vector<std::string>{"hook", "tick"}));

    // The new hook stops the timer while a tick is already under way, so the count staying at 1
    // shows that this tick was dropped too.
    timer.SetBeforeTick([&] { timer.SetPeriod(0); });
    QTest::qWait(350);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(timer.Period(), 0);
}

// A window closed during a delivered batch takes its timer with it.
TEST_F(UiTimerTest, HookThatDestroysItsTimerEndsTheTick) {
    auto* doomed = new UiTimer;
    // Both flags belong to the test, not the timer, so they can still be read after the hook has
    // deleted it.
    bool hookRan = false;
    bool ticked = false;
    QObject::connect(doomed, &UiTimer::TimerTick, [&] { ticked = true; });
    doomed->SetBeforeTick([&] {
        hookRan = true;
        delete doomed;
    });
    doomed->SetPeriod(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hookRan; }, 3000));
    EXPECT_FALSE(ticked);
}

TEST(SleepMsTest, BlocksForTheTimeAndNegativeCountsAsZero) {
    for (const std::int32_t ms : {-100000, 0, 120}) {
        QElapsedTimer slept;
        slept.start();
        SleepMs(ms);
        const qint64 expected = std::max(ms, 0);
        EXPECT_GE(slept.elapsed(), expected) << ms;
        // The upper bound would catch a negative time taken as a huge unsigned one: -100000 must
        // return within a second.
        EXPECT_LT(slept.elapsed(), expected + 1000) << ms;
    }
}

}  // namespace
}  // namespace pelmora::test
