// The timer component: fires on program time while enabled, stops when
// disabled, and refuses to start without a system timer.
#include "Clock.h"
#include "EventLoop.h"
#include "MessageWindow.h"
#include "Timer.h"

#include <gtest/gtest.h>

namespace {

class TimerTest : public ::testing::Test {
protected:
  void SetUp() override { plat::SetClockSpeed(20); }
  void TearDown() override {
    plat::SetTimersAvailable(true);
    plat::SetClockSpeed(1);
  }
};

TEST_F(TimerTest, FiresEveryIntervalOfProgramTimeUntilDisabled) {
  plat::TTimer timer(nullptr);
  timer.SetInterval(1000);
  int fired = 0;
  QObject *sender = nullptr;
  const std::uint32_t start = plat::GetTickCount();
  std::uint32_t firstAt = 0;
  timer.SetOnTimer([&](QObject *s) {
    sender = s;
    if (++fired == 1)
      firstAt = plat::GetTickCount() - start;
  });
  ASSERT_TRUE(plat::WaitUntil([&] { return fired >= 2; }, 10000));
  EXPECT_EQ(sender, &timer);
  EXPECT_GE(firstAt, 1000u);
  timer.SetEnabled(false);
  const int seen = fired;
  plat::WaitUntil([] { return false; }, 3000);
  EXPECT_EQ(fired, seen);
}

TEST_F(TimerTest, UnassignedOrZeroIntervalDoesNotRun) {
  plat::SetTimersAvailable(false);
  plat::TTimer timer(nullptr);  // no OnTimer yet: nothing to start
  timer.SetInterval(0);
  EXPECT_NO_THROW(timer.SetOnTimer([](QObject *) {}));
  EXPECT_THROW(timer.SetInterval(500), plat::EOutOfResources);
}

} // namespace
