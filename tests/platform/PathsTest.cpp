// The drive-letter view and the path text helpers.
#include "FileSys.h"
#include "Paths.h"
#include "QtPrinters.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The drive letter may have either case and both kinds of slash are read, while the Windows form
// comes out with "Z:" and backslashes. ArgToWindows leaves a path alone that already has a drive.
TEST(Paths, ZIsThePosixRoot) {
  EXPECT_EQ(plat::ToPosix("Z:\\tmp\\x.dat"), "/tmp/x.dat");
  EXPECT_EQ(plat::ToPosix("z:/tmp/x.dat"), "/tmp/x.dat");
  EXPECT_EQ(plat::ToWindows("/tmp/x.dat"), "Z:\\tmp\\x.dat");
  EXPECT_EQ(plat::ToWindows("/"), "Z:\\");
  EXPECT_EQ(plat::ArgToWindows("/home/me/pkg"), "Z:\\home\\me\\pkg");
  EXPECT_EQ(plat::ArgToWindows("Z:\\pkg"), "Z:\\pkg");
}

TEST(Paths, DrivesMapAndUnmap) {
  QTemporaryDir dir;
  plat::MapDrive('D', dir.path());
  EXPECT_EQ(plat::ToPosix("D:\\a\\b"), dir.path() + "/a/b");
  plat::MapDrive('D', {});
  // An empty result is how ToPosix reports a drive that is not mapped. C: leads to the home folder
  // unless a test maps it elsewhere.
  EXPECT_TRUE(plat::ToPosix("D:\\a").isEmpty());
  EXPECT_EQ(plat::ToPosix("C:\\notes.txt"), QDir::homePath() + "/notes.txt");
}

TEST(Paths, RelativeAndRootedPathsFollowTheCurrentFolder) {
  QTemporaryDir dir;
  // The current folder belongs to the whole process. It is put back at the end, before the
  // temporary folder is deleted.
  const QString saved = plat::GetCurrentDir();
  ASSERT_TRUE(plat::SetCurrentDir(plat::ToWindows(dir.path())));
  EXPECT_EQ(plat::ToPosix("Source\\a.tap"), dir.path() + "/Source/a.tap");
  EXPECT_EQ(plat::ToPosix("..\\x"), QDir::cleanPath(dir.path() + "/../x"));
  // A path with a root but no drive takes the drive of the current folder, here Z:, and so starts
  // at the POSIX root.
  EXPECT_EQ(plat::ToPosix("\\etc\\hosts"), "/etc/hosts");
  plat::SetCurrentDir(saved);
}

// A path whose first part ends in ":" names a drive, whatever comes before
// the ":"; one the view does not map names nothing, so its ".." parts lead
// nowhere, not out of the current folder. A ":" further in is part of a name.
TEST(Paths, ADriveTheViewDoesNotMapNamesNothing) {
  QTemporaryDir dir;
  const QString pkg = dir.filePath("pkg");
  testsupport::WriteFile(dir.filePath("out/x.txt"), "x");
  for (const char *name : {"1:", "_:", "ab:", "#:", "1:..", "sub/1:"})
    QDir().mkpath(pkg + "/" + name);
  const QString saved = plat::GetCurrentDir();
  ASSERT_TRUE(plat::SetCurrentDir(plat::ToWindows(pkg)));
  struct Case {
    const char *path;
    QString posix;  // empty: names nothing
  } cases[] = {
      {"1:\\..\\..\\out\\x.txt", {}},
      {"_:/../../out/x.txt", {}},
      {"ab:\\..\\..\\out\\x.txt", {}},
      {"#:\\..\\..\\out\\x.txt", {}},
      {"1:..\\..\\out\\x.txt", {}},  // drive-relative
      {"1:", {}},
      {"Q:\\..\\..\\out\\x.txt", {}},  // an unmapped letter, as before
      {"sub\\1:\\x.txt", pkg + "/sub/1:/x.txt"},
      {"a1:b\\x.txt", pkg + "/a1:b/x.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(plat::ToPosix(c.path), c.posix);
    if (c.posix.isEmpty()) {
      EXPECT_FALSE(plat::FileExists(c.path));
      EXPECT_FALSE(plat::DirectoryExists(plat::ExtractFilePath(c.path)));
    }
  }
  plat::SetCurrentDir(saved);
}

TEST(Paths, ExistingNamesMatchWithoutRegardToCase) {
  QTemporaryDir dir;
  testsupport::WriteFile(dir.path() + "/Source/Game.TAP", "x");
  const QString win = plat::ToWindows(dir.path());
  EXPECT_EQ(plat::ToPosix(win + "\\source\\game.tap"), dir.path() + "/Source/Game.TAP");
  EXPECT_TRUE(plat::FileExists(win + "\\SOURCE\\GAME.tap"));
  // A name that does not exist is kept as written.
  EXPECT_EQ(plat::ToPosix(win + "\\source\\New.txt"), dir.path() + "/Source/New.txt");
}

TEST(Paths, DriveCFormIsWhereAPathLeads) {
  QTemporaryDir dir;
  const QString home = dir.path() + "/Home";
  QDir().mkpath(home + "/Docs");
  // C: is mapped to a folder below the temporary one, so the same files can be reached through
  // both C: and Z:.
  plat::MapDrive('C', home);
  const QString z = plat::ToWindows(home);
  const QString beside = plat::ToWindows(dir.path());
  // The first argument of QFile::link is the target, the second the name of the link. Both links
  // stand outside the folder of C:, so only following them leads into it.
  ASSERT_TRUE(QFile::link(home, dir.filePath("link")));
  ASSERT_TRUE(QFile::link(home + "/Docs", dir.filePath("docs-link")));
  // Parts are compared whole: "Home2" begins like "Home" but lies beside it, so it keeps its Z:
  // form. In "x/../../Home/./y.dat" the first ".." cancels x, the second leaves Home, and Home is
  // entered again, which gives "C:\y.dat". Taking z from its fourth character drops "Z:\" and
  // makes the path drive-relative. The "#:" path and the plain relative one come back unchanged.
  struct Case {
    QString path, form;
  } cases[] = {
      {z + "\\Docs\\a.txt", "C:\\Docs\\a.txt"},
      {z.toLower() + "\\DOCS\\", "C:\\Docs\\"},  // existing names as they are, the "\\" kept
      {z, "C:\\"},
      {z + "/x/../../Home/./y.dat", "C:\\y.dat"},
      {"c:\\Temp\\..\\x.dat", "C:\\x.dat"},
      {beside + "\\Home2\\x.dat", beside + "\\Home2\\x.dat"},
      {beside + "\\a\\..\\b\\", beside + "\\b\\"},
      {"D:/a/../b", "D:\\b"},  // an unmapped drive: resolved only
      {"C:x\\..\\y", "C:\\y"},  // drive-relative: from the drive's root
      {"c:\\Docs\\\\..\\y.dat", "C:\\y.dat"},  // an empty part is no part: ".." takes "Docs"
      {"Z:" + z.mid(3) + "\\Docs\\a.txt", "C:\\Docs\\a.txt"},
      {beside + "\\link\\a.txt", "C:\\a.txt"},  // links of existing folders followed
      {beside + "\\LINK\\", "C:\\"},
      {beside + "\\docs-link\\new\\a.txt", "C:\\Docs\\new\\a.txt"},
      {beside + "\\link", beside + "\\link"},  // the last name itself is what is written
      {"#:\\ProgramFiles\\..\\x", "#:\\ProgramFiles\\..\\x"},
      {"..\\x", "..\\x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(plat::DriveCForm(c.path), c.form);
  }
  // The mapping would otherwise outlive the temporary folder and mislead later tests that expect
  // C: to be the home folder.
  plat::MapDrive('C', QDir::homePath());
}

TEST(Paths, TextHelpersFollowWindowsRules) {
  struct Case { const char *path, *dir, *name, *ext; };
  // A colon ends the folder part just as a backslash does, hence "C:" and "name". The extension is
  // looked for in the name alone, so the dot in "a.b" does not count.
  const Case cases[] = {
      {"Z:\\pkg\\Source\\a.tap", "Z:\\pkg\\Source\\", "a.tap", ".tap"},
      {"Z:\\pkg\\", "Z:\\pkg\\", "", ""},
      {"name.txt", "", "name.txt", ".txt"},
      {"C:name", "C:", "name", ""},
      {"Z:\\a.b\\noext", "Z:\\a.b\\", "noext", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(plat::ExtractFilePath(c.path), c.dir);
    EXPECT_EQ(plat::ExtractFileName(c.path), c.name);
    EXPECT_EQ(plat::ExtractFileExt(c.path), c.ext);
  }
  EXPECT_EQ(plat::IncludeTrailingBackslash("Z:\\a"), "Z:\\a\\");
  EXPECT_EQ(plat::IncludeTrailingBackslash("Z:\\a\\"), "Z:\\a\\");
  EXPECT_EQ(plat::ExcludeTrailingBackslash("Z:\\a\\"), "Z:\\a");
  EXPECT_EQ(plat::ExpandFileName("Z:\\a\\b\\..\\.\\c"), "Z:\\a\\c");
  EXPECT_EQ(plat::ExpandFileName("Z:\\a\\b\\\\..\\c\\"), "Z:\\a\\c\\");  // as the file system reads it
  // The path is taken from the root of the drive. The first ".." removes "a", and the second has
  // nothing left to remove and stays at the root.
  EXPECT_EQ(plat::ExpandFileName("Z:a\\..\\..\\c"), "Z:\\c");
}

} // namespace
