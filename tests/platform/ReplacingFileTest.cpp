// The whole-file writer: what a committed file is, what an uncommitted one
// leaves, and the form that never replaces.
#include "ReplacingFile.h"

#include "FileSys.h"
#include "Paths.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using plat::TReplacingFile;
using testsupport::Entries;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

TEST(ReplacingFile, ACommitReplacesTheTargetKeepingItsMode) {
  QTemporaryDir dir;
  const QString target = dir.filePath("file.txt");
  WriteFile(target, "old");
  ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                QFile::WriteUser));
  TReplacingFile file(target);
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.Write("new "));
  ASSERT_TRUE(file.Write("bytes"));
  EXPECT_EQ(ReadFile(target), "old");  // nothing shows before the commit
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(target), "new bytes");
  EXPECT_EQ(QFileInfo(target).permissions() & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
  EXPECT_EQ(Entries(dir.path()), QStringList{"file.txt"});
}

TEST(ReplacingFile, AnUncommittedFileLeavesNothing) {
  QTemporaryDir dir;
  const QString target = dir.filePath("file.txt");
  WriteFile(target, "old");
  {
    TReplacingFile file(target);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("half"));
    EXPECT_EQ(Entries(dir.path()).size(), 2);  // the target and its hidden temporary file
  }
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Entries(dir.path()), QStringList{"file.txt"});

  TReplacingFile missingFolder(dir.filePath("no/file.txt"));
  EXPECT_FALSE(missingFolder.Open());
  EXPECT_EQ(missingFolder.Error(), ENOENT);
  EXPECT_FALSE(missingFolder.Write("x"));
  EXPECT_FALSE(missingFolder.Commit());
}

TEST(ReplacingFile, ANewFileNeverReplacesOne) {
  QTemporaryDir dir;
  const QString target = dir.filePath("key");
  TReplacingFile first(target);
  first.SetPermissions(0600);
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(first.Write("first"));
  ASSERT_TRUE(first.CommitNew());
  EXPECT_EQ(QFileInfo(target).permissions() & 0x0FFF, QFile::ReadUser | QFile::WriteUser);

  TReplacingFile second(target);
  ASSERT_TRUE(second.Open());
  ASSERT_TRUE(second.Write("second"));
  EXPECT_FALSE(second.CommitNew());
  EXPECT_EQ(second.Error(), EEXIST);
  EXPECT_EQ(ReadFile(target), "first");
  EXPECT_EQ(Entries(dir.path()), QStringList{"key"});
}

// Windows refuses to replace a read-only file; so does every whole-file
// writer here, whether the file was read-only before the writing began or
// became so while it went on.
TEST(ReplacingFile, NeverReplacesAReadOnlyFile) {
  QTemporaryDir dir;
  const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup;
  const QString before = dir.filePath("before.txt"), meanwhile = dir.filePath("meanwhile.txt");
  WriteFile(before, "old");
  WriteFile(meanwhile, "old");
  ASSERT_TRUE(QFile::setPermissions(before, readOnly));

  TReplacingFile early(before);
  EXPECT_FALSE(early.Open());
  EXPECT_EQ(early.Error(), EACCES);
  EXPECT_FALSE(early.Commit());

  TReplacingFile late(meanwhile);
  ASSERT_TRUE(late.Open());
  ASSERT_TRUE(late.Write("new"));
  ASSERT_TRUE(QFile::setPermissions(meanwhile, readOnly));
  EXPECT_FALSE(late.Commit());
  EXPECT_EQ(late.Error(), EACCES);

  for (const QString &target : {before, meanwhile}) {
    SCOPED_TRACE(target.toStdString());
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_FALSE(QFileInfo(target).permissions() & QFile::WriteOwner);
  }
  EXPECT_EQ(Entries(dir.path()), QStringList({"before.txt", "meanwhile.txt"}));
}

} // namespace

// Windows refuses to replace a running program's file, under any of its
// names; so does every whole-file writer here (a download, a copy, an
// unpacked entry), though Linux would let the rename through.
TEST(ReplacingFile, NeverReplacesTheRunningProgram) {
  const testsupport::ProgramLink program;
  ASSERT_FALSE(program.Path().isEmpty());
  const auto isProgram = [&] {
    return std::filesystem::equivalent(QFile::encodeName(program.Path()).toStdString(), "/proc/self/exe");
  };

  TReplacingFile file(program.Path());
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.Write("not a program"));
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.Error(), ETXTBSY);
  QTemporaryDir source;
  WriteFile(source.filePath("new.exe"), "not a program");
  EXPECT_FALSE(plat::CopyFile(plat::ToWindows(source.filePath("new.exe")), plat::ToWindows(program.Path()),
                              false));
  EXPECT_TRUE(isProgram());
  EXPECT_EQ(Entries(program.Folder()), QStringList{program.Name()});
}
