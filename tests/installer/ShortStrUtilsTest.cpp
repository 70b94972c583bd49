// Short-string utilities: numbers, colours, positions and the waits.
#include "ShortStrUtils.h"

#include "Clock.h"
#include "Paths.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(StrToReal, ReadsTheDigitsItKeeps) {
  struct Case { const char *text; double value; };
  const Case cases[] = {
      {"2.5", 2.5}, {".5", 0.5}, {"1.2.3", 1.23}, {"1-2", -12}, {"3.14159265358", 3.141592653},
      {"abc", 0}, {"", 0}, {"  ", 0}, {"-0.25", -0.25}, {"7", 7},
      {"99999999999", 0},      // beyond 32 bits: 0, never a crash
      {"2147483647", 2147483647.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(StrToReal(c.text), c.value);
  }
  EXPECT_EQ(KeepDigitsAndPoint("a1.2.3-b"), "1.23");
  EXPECT_EQ(KeepDigitsAndPoint(QString(300, '7')).size(), 255);
}

TEST(NumberTests, SignedDigitsAndNumericText) {
  EXPECT_FALSE(IsSignedDigits("", 3));
  EXPECT_FALSE(IsSignedDigits("", 0));
  EXPECT_TRUE(IsSignedDigits("+-", 2));
  EXPECT_FALSE(IsSignedDigits("123", 2));
  EXPECT_TRUE(IsSignedDigits("-12", 3));
  EXPECT_FALSE(IsSignedDigits("1 2", 3));
  EXPECT_TRUE(IsNumericStr(""));
  EXPECT_TRUE(IsNumericStr("   "));
  EXPECT_TRUE(IsNumericStr(" 2.5\t"));
  EXPECT_FALSE(IsNumericStr("1.2.3"));
  EXPECT_FALSE(IsNumericStr("-1"));
}

TEST(RGBStrToColor, ReadsThreeSmallNumbers) {
  struct Case { const char *text; int colour; };
  const Case cases[] = {
      {"255,0,0)", 255}, {"0,0,255)", 16711680}, {"255,255,255)", 16777215}, {"300,0,0)", 44},
      {"255, 0, 0)", 0}, {"1234,0,0)", 0}, {"255,0,0", 0}, {"0,255,0) trailing", 65280},
      {"-,0,0)", 0}, {"1-,0,0)", 0}, {"+5,0,0)", 5}, {",0,0)", 0}, {"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RGBStrToColor(c.text), c.colour);
  }
}

TEST(LastPos, SumsThePositionsFound) {
  EXPECT_EQ(LastPos("*", "a*b*c"), 4);
  EXPECT_EQ(LastPos("*", "abc"), 0);
  EXPECT_EQ(LastPos("*", "*"), 1);
  EXPECT_EQ(LastPos("ab", "abab"), 2);
}

TEST(Pause, WaitsItsTimeAndHandlesMessages) {
  bool fired = false;
  QTimer::singleShot(10, [&] { fired = true; });
  QElapsedTimer t;
  t.start();
  Pause(0.2, true);
  EXPECT_GE(t.elapsed(), 195);
  EXPECT_LT(t.elapsed(), 1500);
  EXPECT_TRUE(fired);
}

TEST(Pause, BeforeMidnightMeasuresFromMidnight) {
  plat::SetTimeOfDay(86399.9);
  QElapsedTimer t;
  t.start();
  Pause(5, true);
  EXPECT_LT(t.elapsed(), 500);
  EXPECT_FALSE(WaitForFile("Z:\\etc\\hostname", 5));  // the file is not even looked for
  plat::SetTimeOfDay(43200);
}

TEST(Pause, ADayOrMoreStillEnds) {
  // Measured from midnight, a day's wait could never end; it is held to a
  // day less a second, which the time of day placed just before midnight reaches.
  plat::SetTimeOfDay(86399.5);
  QElapsedTimer t;
  t.start();
  Pause(100000, true);
  EXPECT_LT(t.elapsed(), 2000);
  plat::SetTimeOfDay(86399.5);
  EXPECT_FALSE(WaitForFile("Z:\\nonexistent\\file", 100000));
  plat::SetTimeOfDay(43200);
}

TEST(Pause, EndsWhenMidnightPassesBeforeItLooksAgain) {
  // The wait's end lies just before midnight, but a busy window (here a
  // fast clock, where one real millisecond is twenty seconds) looks again
  // only after midnight: the time of day then reads less than at the start.
  plat::SetClockSpeed(20000);
  for (const bool file : {false, true}) {
    plat::SetTimeOfDay(86390);
    const std::uint32_t start = plat::GetTickCount();
    if (file)
      EXPECT_FALSE(WaitForFile("Z:\\nonexistent\\file", 5));
    else
      Pause(5, true);
    EXPECT_LT(plat::GetTickCount() - start, 600000u) << file;  // not a day
  }
  plat::SetClockSpeed(1);
  plat::SetTimeOfDay(43200);
}

TEST(WaitForFile, SeesAFileAppearAndGivesUp) {
  QTemporaryDir dir;
  const QString posix = dir.path() + "/late.txt";
  QTimer::singleShot(50, [&] { testsupport::WriteFile(posix, "x"); });
  EXPECT_TRUE(WaitForFile(plat::ToWindows(posix), 10));
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(WaitForFile(plat::ToWindows(dir.path() + "/never.txt"), 0.2));
  EXPECT_GE(t.elapsed(), 195);
}

} // namespace
