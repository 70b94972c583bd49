// Windows-semantics file calls: search, attributes, copy, delete, folders.
#include "DosDateTime.h"
#include "FileSys.h"
#include "Paths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

#include <set>

namespace {

class FileSysTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    win = plat::ToWindows(dir.path()) + "\\";
    testsupport::WriteFile(dir.path() + "/Installer.cfg", "a");
    testsupport::WriteFile(dir.path() + "/InstallerB.CFG", "bb");
    testsupport::WriteFile(dir.path() + "/readme.txt", "ccc");
    testsupport::WriteFile(dir.path() + "/.hidden", "d");
    testsupport::WriteFile(dir.path() + "/Source/x.tap", "e");
  }
  std::set<QString> Find(const QString &mask, int attr) {
    std::set<QString> names;
    plat::TSearchRec rec;
    for (int r = plat::FindFirst(win + mask, attr, rec); r == 0; r = plat::FindNext(rec))
      names.insert(rec.Name);
    plat::FindClose(rec);
    return names;
  }
  QTemporaryDir dir;
  QString win;
};

TEST_F(FileSysTest, SearchUsesWindowsMasksAndTheAttributeFilter) {
  EXPECT_EQ(Find("Installer*.cfg", 0), (std::set<QString>{"Installer.cfg", "InstallerB.CFG"}));
  EXPECT_EQ(Find("*.*", 0), (std::set<QString>{"Installer.cfg", "InstallerB.CFG", "readme.txt"}));
  EXPECT_EQ(Find("*", plat::faAnyFile),
            (std::set<QString>{".", "..", ".hidden", "Installer.cfg", "InstallerB.CFG", "readme.txt", "Source"}));
  EXPECT_EQ(Find("?eadme.txt", 0), (std::set<QString>{"readme.txt"}));
  EXPECT_TRUE(Find("*.zip", 0).empty());
  plat::TSearchRec rec;
  EXPECT_NE(plat::FindFirst(win + "missing\\*.*", 0, rec), 0);
}

TEST_F(FileSysTest, SearchRecordCarriesSizeTimeAndAttributes) {
  plat::TSearchRec rec;
  ASSERT_EQ(plat::FindFirst(win + "readme.txt", plat::faAnyFile, rec), 0);
  EXPECT_EQ(rec.Size, 3);
  EXPECT_EQ(rec.Attr, plat::faArchive);
  EXPECT_EQ(rec.Time, plat::FileAge(win + "readme.txt"));
  EXPECT_TRUE(plat::FileDateToDateTime(rec.Time).isValid());
  ASSERT_EQ(plat::FindFirst(win + "Source", plat::faDirectory, rec), 0);
  EXPECT_EQ(rec.Attr & plat::faDirectory, plat::faDirectory);
  EXPECT_EQ(plat::FileGetAttr(win + ".hidden") & plat::faHidden, plat::faHidden);
}

TEST_F(FileSysTest, ReadOnlyFilesCannotBeDeletedUntilTheBitIsCleared) {
  const QString f = win + "readme.txt";
  ASSERT_EQ(plat::FileSetAttr(f, plat::faReadOnly), 0);
  EXPECT_EQ(plat::FileGetAttr(f) & plat::faReadOnly, plat::faReadOnly);
  EXPECT_FALSE(plat::DeleteFile(f));
  EXPECT_TRUE(plat::FileExists(f));
  ASSERT_EQ(plat::FileSetAttr(f, 0), 0);
  EXPECT_TRUE(plat::DeleteFile(f));
  EXPECT_FALSE(plat::FileExists(f));
  EXPECT_FALSE(plat::DeleteFile(f));
  EXPECT_EQ(plat::FileGetAttr(f), -1);
}

TEST_F(FileSysTest, CopyHonoursFailIfExistsAndKeepsTheTime) {
  const QString src = win + "Installer.cfg", dst = win + "copy.cfg";
  ASSERT_EQ(plat::FileSetDate(src, plat::DateTimeToFileDate(QDateTime(QDate(2020, 5, 17), QTime(10, 30, 4)))), 0);
  EXPECT_TRUE(plat::CopyFile(src, dst, true));
  EXPECT_EQ(plat::FileAge(dst), plat::FileAge(src));
  EXPECT_FALSE(plat::CopyFile(win + "InstallerB.CFG", dst, true));
  EXPECT_EQ(testsupport::ReadFile(dir.path() + "/copy.cfg"), "a");
  EXPECT_TRUE(plat::CopyFile(win + "InstallerB.CFG", dst, false));
  EXPECT_EQ(testsupport::ReadFile(dir.path() + "/copy.cfg"), "bb");
  EXPECT_FALSE(plat::CopyFile(win + "nothing.cfg", dst, false));
  // No temporary file is left beside the copies.
  EXPECT_EQ(QDir(dir.path()).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList{".hidden"});
}

// A copy takes its source's permissions, never its set-user, set-group or
// sticky bits, and a replaced file does not keep them either.
TEST_F(FileSysTest, CopiesCarryPermissionsButNoSpecialModeBits) {
  const QString src = win + "Installer.cfg", dst = win + "copy.cfg";
  const auto mode = [&](const char *name) {
    return std::filesystem::status((dir.path() + "/" + name).toStdString()).permissions();
  };
  namespace fs = std::filesystem;
  const fs::perms special = fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit;
  fs::permissions((dir.path() + "/Installer.cfg").toStdString(), fs::perms(0755) | special);
  ASSERT_TRUE(plat::CopyFile(src, dst, false));
  EXPECT_EQ(mode("copy.cfg"), fs::perms(0755));
  fs::permissions((dir.path() + "/copy.cfg").toStdString(), fs::perms(0700) | special);
  ASSERT_TRUE(plat::CopyFile(src, dst, false));
  EXPECT_EQ(mode("copy.cfg"), fs::perms(0755));
}

TEST_F(FileSysTest, FoldersAreMadeAndRemovedOneLevelAtATime) {
  EXPECT_TRUE(plat::CreateDir(win + "New"));
  EXPECT_TRUE(plat::DirectoryExists(win + "new"));
  EXPECT_FALSE(plat::CreateDir(win + "A\\B"));
  EXPECT_FALSE(plat::RemoveDir(win + "Source"));  // not empty
  EXPECT_TRUE(plat::RemoveDir(win + "New"));
  EXPECT_FALSE(plat::DirectoryExists(win + "New"));
  EXPECT_FALSE(plat::FileExists(win + "Source"));
}

TEST(FileSys, SpecialFoldersAreWindowsForm) {
  EXPECT_TRUE(plat::GetTempPath().startsWith("Z:\\"));
  EXPECT_TRUE(plat::GetTempPath().endsWith("\\"));
  EXPECT_TRUE(plat::ExeDir().endsWith("\\"));
  EXPECT_TRUE(plat::FileExists(plat::ExeName()));
}

TEST(FileSys, MasksMatchLikeWindows) {
  struct Case { const char *name, *mask; bool match; };
  const Case cases[] = {
      {"Installer.cfg", "installer*.CFG", true}, {"a.tap", "*.tap", true}, {"a.tap", "*.ta", false},
      {"abc", "a?c", true}, {"ac", "a?c", false}, {"noext", "*.*", true}, {"x.tap.bak", "*.tap", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.mask);
    EXPECT_EQ(plat::MatchesMask(c.name, c.mask), c.match);
  }
}

} // namespace
