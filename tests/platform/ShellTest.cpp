// The shell stand-in: direct starts without a shell, result codes.
#include "EventLoop.h"
#include "Paths.h"
#include "Shell.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Blanks separate arguments except inside quotes, and the quotes themselves are dropped. A
// backslash is an escape only in front of a quote, so those in the path stay as they are.
TEST(Shell, CommandLinesSplitLikeWindows) {
  EXPECT_EQ(plat::SplitCommandLine(R"("C:\my fw\x.tfd" -q)"), (QStringList{R"(C:\my fw\x.tfd)", "-q"}));
  EXPECT_EQ(plat::SplitCommandLine("  a   b "), (QStringList{"a", "b"}));
  // A quoted nothing still counts as an argument: the result is a list of one empty string, not an
  // empty list.
  EXPECT_EQ(plat::SplitCommandLine(R"("")"), (QStringList{""}));
  EXPECT_EQ(plat::SplitCommandLine(R"(a\"b)"), (QStringList{"a\"b"}));
}

TEST(Shell, StartsAnExecutableDirectlyWithItsArguments) {
  QTemporaryDir dir;
  const QString script = dir.path() + "/tool.exe";
  // The argument holds shell syntax: started directly, it arrives verbatim.
  testsupport::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/out.txt\"\n");
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const int r = plat::ShellExecute(0, "Open", plat::ToWindows(script), "\"a b; rm -rf x\"", plat::ToWindows(dir.path()), plat::SW_SHOWNORMAL);
  // Following the Windows convention, a result above 32 means started; smaller values are error
  // codes.
  EXPECT_GT(r, 32);
  EXPECT_TRUE(plat::WaitUntil([&] { return QFile::exists(dir.path() + "/out.txt"); }, 5000, 10));
  // The script's redirection creates out.txt before printf fills it, so its existence is not
  // enough. The expected text is 13 bytes long.
  plat::WaitUntil([&] { return testsupport::ReadFile(dir.path() + "/out.txt").size() == 13; }, 2000, 10);
  EXPECT_EQ(testsupport::ReadFile(dir.path() + "/out.txt"), "a b; rm -rf x");
}

TEST(Shell, MissingFilesAndFoldersGiveWindowsCodes) {
  QTemporaryDir dir;
  const QString win = plat::ToWindows(dir.path());
  EXPECT_EQ(plat::ShellExecute(0, "Open", win + "\\nothing.exe", "", "", 1), 2);
  EXPECT_EQ(plat::ShellExecute(0, "Open", win + "\\no\\such\\tool.exe", "", "", 1), 3);
  EXPECT_EQ(plat::ShellExecute(0, "print", win + "\\x", "", "", 1), 31);
}

} // namespace
