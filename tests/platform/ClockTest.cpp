// Program time: speed, wrap of the tick count, time of day.
#include "Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

struct SpeedGuard {
  double saved = plat::ClockSpeed();
  ~SpeedGuard() { plat::SetClockSpeed(saved); }
};

TEST(Clock, FastClockAdvancesTicksByItsFactor) {
  SpeedGuard guard;
  plat::SetClockSpeed(50);
  const std::uint32_t before = plat::GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint32_t passed = plat::GetTickCount() - before;
  EXPECT_GE(passed, 900u);   // 20 ms real at 50x is 1000 ms of program time
  EXPECT_LT(passed, 20000u);
  EXPECT_EQ(plat::RealInterval(1000), 20);
}

TEST(Clock, TickCountWrapsAt32Bits) {
  plat::SetTickCount(0xFFFFFFF0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_LT(plat::GetTickCount(), 0x1000u);
}

TEST(Clock, TimeOfDayCanBePlacedBeforeMidnight) {
  plat::SetTimeOfDay(86399.5);
  const double t = plat::TimeOfDay();
  EXPECT_TRUE(t > 0.99999 || t < 0.0001) << t;
  plat::SetTimeOfDay(43200);
  EXPECT_NEAR(plat::TimeOfDay(), 0.5, 0.001);
  EXPECT_EQ(plat::Now().time().hour(), 12);
}

TEST(Clock, RealIntervalOfNothingIsZero) {
  EXPECT_EQ(plat::RealInterval(0), 0);
  EXPECT_EQ(plat::RealInterval(-5), 0);
  EXPECT_EQ(plat::RealInterval(1e12), 2147483647);  // held to what a timer counts
}

} // namespace
