// Wrapper utilities: path splitting, the pause, the read-only bit, shell results.
#include "RuzorWrap_Utils.h"

#include "Clock.h"
#include "EventLoop.h"
#include "FileSys.h"
#include "Paths.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The table fixes the split rule: text up to and including the last separator becomes the folder,
// the rest the name. Forward slashes in the folder come back as backslashes, so "a/b/c" gives
// "a\b\" and "c".
TEST(SplitPath, KeepsTheSeparatorOnTheFolder) {
  struct Case { const char *path, *dir, *name; };
  const Case cases[] = {
      {"#:/ProgramFiles/x.dat", "#:\\ProgramFiles\\", "x.dat"},
      {"#:\\DataFiles\\", "#:\\DataFiles\\", ""},
      {"name.txt", "", "name.txt"},
      {"", "", ""},
      {"a/b/c", "a\\b\\", "c"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // Both outputs start as junk, so a case that expects an empty folder or name passes only if
    // SplitPath really assigns it.
    QString dir = "junk", name = "junk";
    SplitPath(c.path, dir, name);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(name, c.name);
  }
}

TEST(FreeAndNilObj, ClearsTheHolderBeforeFreeing) {
  struct Probe {
    Probe **holder;
    bool *sawNull;
    // The destructor looks back through holder at the variable p itself, so it records whether p
    // was already null while the object was still being destroyed.
    ~Probe() { *sawNull = (*holder == nullptr); }
  };
  Probe *p = nullptr;
  bool sawNull = false;
  p = new Probe{&p, &sawNull};
  FreeAndNilObj(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(sawNull);
  FreeAndNilObj(p);  // a null holder stays null
  EXPECT_EQ(p, nullptr);
}

TEST(Delay, RunsOneStepForZeroAndHandlesMessages) {
  QElapsedTimer t;
  t.start();
  Delay(0);
  EXPECT_LT(t.elapsed(), 200);
  bool fired = false;
  // The shot can fire only if Delay handles events while it waits; 10 ms falls well inside the 300
  // ms pause.
  QTimer::singleShot(10, [&] { fired = true; });
  t.restart();
  Delay(0.3);
  EXPECT_GE(t.elapsed(), 290);
  EXPECT_TRUE(fired);
}

TEST(Delay, EndsEarlyWhenTerminatingOrAcrossTheTickWrap) {
  // Terminate runs from inside Delay's own event handling. Were the flag ignored, the pause would
  // last 5 s and break the 2 s limit.
  QTimer::singleShot(20, [] { plat::Terminate(); });
  QElapsedTimer t;
  t.start();
  Delay(5);
  // The flag is cleared before the second half, so an early end there cannot be put down to
  // termination.
  plat::ResetTerminated();
  EXPECT_LT(t.elapsed(), 2000);
  const std::uint32_t tick = plat::GetTickCount();
  // Adding 1000 ms to this tick overflows 32 bits and leaves 744, a deadline below the current
  // tick, so the wait ends at once instead of after a second.
  plat::SetTickCount(0xFFFFFF00u);  // 256 ms before the wrap: the deadline wraps
  t.restart();
  Delay(1);
  EXPECT_LT(t.elapsed(), 200);
  plat::SetTickCount(tick);  // a later test's deadline must not wrap
}

TEST(ClearReadOnlyAttr, ClearsOnlyLocalReadOnlyFiles) {
  QTemporaryDir dir;
  const QString f = plat::ToWindows(dir.path()) + "\\x.dat";
  testsupport::WriteFile(dir.path() + "/x.dat", "x");
  plat::FileSetAttr(f, plat::faReadOnly);
  ClearReadOnlyAttr(f);
  EXPECT_EQ(plat::FileGetAttr(f), plat::faArchive);
  // These three calls must return without throwing, and the missing file must not be created by
  // the attempt.
  ClearReadOnlyAttr("#:\\ProgramFiles\\x.dat");
  ClearReadOnlyAttr(plat::ToWindows(dir.path()) + "\\missing.dat");
  ClearReadOnlyAttr("");
  EXPECT_FALSE(plat::FileExists(plat::ToWindows(dir.path()) + "\\missing.dat"));
}

TEST(ShellResultToText, MapsTheShellCodes) {
  struct Case { int code; const char *text; };
  const Case cases[] = {
      {33, "OK"},
      {42, "OK"},
      {32, "The specified dynamic-link library (DLL) was not found."},
      {2, "The specified file was not found."},
      {0, "The operating system is out of memory or resources."},
      {4, "unchanged"},
      {33 - 34, "unchanged"},
  };
  // Codes above 32 count as success, while 32 itself is still an error. Codes without a text, here
  // 4 and -1, leave the caller's string alone.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    QString text = "unchanged";
    ShellResultToText(c.code, text);
    EXPECT_EQ(text, c.text);
  }
}

TEST(ExecuteFile, StartsAProgramWithALongPath) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/" + QString(60, 'a') + "/" + QString(50, 'b');
  const QString tool = folder + "/TFDN_USB.exe";
  // The script writes its first argument to got.txt beside itself. The quotes around fw.tfd are
  // gone by then, and echo adds the line feed.
  testsupport::WriteFile(tool, "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/got.txt\"\n");
  QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_GT(plat::ToWindows(tool).size(), 100);
  QString result;
  ExecuteFile(plat::ToWindows(tool), "\"fw.tfd\"", plat::ToWindows(folder), 0, result);
  EXPECT_EQ(result, "OK");
  EXPECT_TRUE(plat::WaitUntil([&] { return testsupport::ReadFile(folder + "/got.txt") == "fw.tfd\n"; }, 5000, 10));
  // The result still holds "OK" from the first start, so the failure has to overwrite it.
  ExecuteFile(plat::ToWindows(folder) + "\\none.exe", "", "", 0, result);
  EXPECT_EQ(result, "The specified file was not found.");
}

} // namespace
