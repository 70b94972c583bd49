// DOS packed date-time.
#include "DosDateTime.h"

#include <gtest/gtest.h>

namespace {

TEST(DosDateTime, RoundTripsInTwoSecondSteps) {
  const QDateTime dt(QDate(2009, 12, 31), QTime(23, 59, 59));
  const std::int32_t packed = plat::DateTimeToFileDate(dt);
  // Seconds are stored halved, so 59 becomes 29 and reads back as 58.
  EXPECT_EQ(plat::FileDateToDateTime(packed), QDateTime(QDate(2009, 12, 31), QTime(23, 59, 58)));
  // The top seven bits count years from 1980: 2009 - 1980 = 29.
  EXPECT_EQ(static_cast<std::uint32_t>(packed) >> 25, 29u);
}

TEST(DosDateTime, RefusesWhatItCannotHold) {
  // One day before 1980, the earliest year the format can hold.
  EXPECT_EQ(plat::DateTimeToFileDate(QDateTime(QDate(1979, 12, 31), QTime(0, 0))), -1);
  EXPECT_EQ(plat::DateTimeToFileDate(QDateTime()), -1);
  EXPECT_FALSE(plat::FileDateToDateTime(0).isValid());  // month 0, day 0
}

} // namespace
