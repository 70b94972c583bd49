// Waits handle events while they block, end on time, and do not spin.
#include "Clock.h"
#include "EventLoop.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// CPU time used by the whole process, which barely grows while it sleeps; only the difference
// between two calls is meaningful.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST(EventLoop, WaitUntilEndsWhenAnEventSetsTheFlag) {
  bool flag = false;
  QTimer::singleShot(30, [&] { flag = true; });
  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(plat::WaitUntil([&] { return flag; }, 5000));
  // Well short of the 5000 ms deadline, so the timer's event must have ended the wait.
  EXPECT_LT(t.elapsed(), 2000);
}

TEST(EventLoop, WaitUntilGivesUpAtItsDeadlineWithoutSpinning) {
  QElapsedTimer t;
  t.start();
  const double cpuBefore = CpuSeconds();
  EXPECT_FALSE(plat::WaitUntil([] { return false; }, 300));
  const qint64 ms = t.elapsed();
  EXPECT_GE(ms, 290);
  EXPECT_LT(ms, 1500);
  // A spinning wait would burn about 0.3 s of CPU here.
  EXPECT_LT(CpuSeconds() - cpuBefore, 0.05);
}

TEST(EventLoop, PolledConditionIsSeenWithoutAnEvent) {
  QElapsedTimer t;
  t.start();
  // No event announces this change, so the wait must re-check the condition by itself, here with
  // 10 as the polling argument.
  EXPECT_TRUE(plat::WaitUntil([&] { return t.elapsed() >= 50; }, 5000, 10));
  EXPECT_LT(t.elapsed(), 1000);
}

TEST(EventLoop, FastClockShortensDeadlines) {
  const double saved = plat::ClockSpeed();
  plat::SetClockSpeed(100);
  QElapsedTimer t;
  t.start();
  // At speed 100 this is 50 ms of real time, which the bounds of 40 and 1000 ms below enclose.
  plat::WaitUntil([] { return false; }, 5000);  // 5 s of program time
  plat::SetClockSpeed(saved);
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_GE(t.elapsed(), 40);
}

TEST(EventLoop, ProcessMessagesRunsPendingWork) {
  int runs = 0;
  // A zero timer still needs the event loop, so runs stays 0 until ProcessMessages delivers it.
  QTimer::singleShot(0, [&] { ++runs; });
  plat::ProcessMessages();
  EXPECT_EQ(runs, 1);
}

TEST(EventLoop, TerminateIsSeenAndCanBeReset) {
  EXPECT_FALSE(plat::Terminated());
  plat::Terminate();
  EXPECT_TRUE(plat::Terminated());
  // The flag belongs to no object and would otherwise stay set after this test.
  plat::ResetTerminated();
  EXPECT_FALSE(plat::Terminated());
}

} // namespace
