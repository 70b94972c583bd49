// Local targets on a real FAT file system, as a USB stick has: it keeps no
// modes and no hard links, and every way a file is written anew (the
// whole-file writer, a copy, a stored download, an unpacked entry) works on
// it as on any other, and leaves the old file whole when it fails.
#include "FatMount.h"
#include "FileSys.h"
#include "HttpClient.h"
#include "HttpTestServer.h"
#include "Paths.h"
#include "ReplacingFile.h"
#include "TestSupport.h"
#include "ZipMaster.h"
#include "ZipTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using testsupport::Entries;
using testsupport::FatMount;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class FatTargetTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FFat.Mounted())
      GTEST_SKIP() << "no FAT file system to test on: " << FFat.Missing().toStdString();
  }

  QString Fat(const QString &name) const { return FFat.Path(name); }

  FatMount FFat;
};

// Each way the writer puts a file in place, over an old file and where
// there is none; the form that never replaces keeps the old one.
TEST_F(FatTargetTest, TheWriterCommitsAsOnAnyFileSystem) {
  struct Case {
    const char *name;
    bool existing;
    bool replacing;  // Commit, else CommitNew
    bool committed;
  } cases[] = {
      {"new.txt", false, true, true},
      {"old.txt", true, true, true},
      {"fresh.key", false, false, true},
      {"kept.key", true, false, false},
  };
  QStringList names;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = Fat(c.name);
    if (c.existing)
      WriteFile(target, "the old file");
    plat::TReplacingFile file(target);
    file.SetPermissions(0600);
    ASSERT_TRUE(file.Open()) << file.ErrorString().toStdString();
    ASSERT_TRUE(file.Write("the new file"));
    EXPECT_EQ(c.replacing ? file.Commit() : file.CommitNew(), c.committed) << file.ErrorString().toStdString();
    if (!c.committed) {
      EXPECT_EQ(file.Error(), EEXIST);
    }
    EXPECT_EQ(ReadFile(target), c.committed ? "the new file" : "the old file");
    names << c.name;
    names.sort();
    EXPECT_EQ(Entries(FFat.Root()), names);
  }
}

// A file that does not fit fails and leaves the old one as it was.
TEST_F(FatTargetTest, AFileThatDoesNotFitLeavesTheOldOneWhole) {
  const QString target = Fat("big.bin");
  WriteFile(target, "the old file");
  plat::TReplacingFile file(target);
  ASSERT_TRUE(file.Open()) << file.ErrorString().toStdString();
  const QByteArray piece(1024 * 1024, 'x');
  bool written = true;
  for (int i = 0; i < 16 && written; ++i)
    written = file.Write(piece);
  EXPECT_FALSE(written && file.Commit());
  EXPECT_EQ(ReadFile(target), "the old file");
  EXPECT_EQ(Entries(FFat.Root()), QStringList{"big.bin"});
}

TEST_F(FatTargetTest, CopiesOntoIt) {
  QTemporaryDir local;
  const QString source = local.filePath("source.txt");
  WriteFile(source, "copied bytes");
  const QString target = plat::ToWindows(Fat("copy.txt"));
  EXPECT_TRUE(plat::CopyFile(plat::ToWindows(source), target, false));
  EXPECT_EQ(ReadFile(Fat("copy.txt")), "copied bytes");
  WriteFile(source, "newer bytes");
  EXPECT_TRUE(plat::CopyFile(plat::ToWindows(source), target, false));
  EXPECT_FALSE(plat::CopyFile(plat::ToWindows(source), target, true));
  EXPECT_EQ(ReadFile(Fat("copy.txt")), "newer bytes");
  EXPECT_TRUE(plat::CopyFile(plat::ToWindows(source), plat::ToWindows(Fat("second.txt")), true));
  EXPECT_EQ(ReadFile(Fat("second.txt")), "newer bytes");
  EXPECT_EQ(Entries(FFat.Root()), QStringList({"copy.txt", "second.txt"}));
}

TEST_F(FatTargetTest, StoresADownloadOnIt) {
  QTemporaryDir served;
  WriteFile(served.filePath("pack.dat"), "downloaded bytes");
  testsupport::HttpTestServer server(served.path());
  ASSERT_TRUE(server.Started());
  plat::TIEHTTP http;
  const QString target = plat::ToWindows(Fat("pack.dat"));
  WriteFile(Fat("pack.dat"), "the old file");
  http.SetBodyFile(target);
  ASSERT_EQ(http.ExecuteURL(server.Url("files/pack.dat")), "OK");
  EXPECT_TRUE(http.SaveToFile(target));
  EXPECT_EQ(ReadFile(Fat("pack.dat")), "downloaded bytes");
  // A body kept in memory is stored the same way.
  ASSERT_EQ(http.ExecuteURL(server.Url("files/pack.dat")), "OK");
  EXPECT_TRUE(http.SaveToFile(plat::ToWindows(Fat("again.dat"))));
  EXPECT_EQ(ReadFile(Fat("again.dat")), "downloaded bytes");
  EXPECT_EQ(Entries(FFat.Root()), QStringList({"again.dat", "pack.dat"}));
}

TEST_F(FatTargetTest, UnpacksOntoIt) {
  QTemporaryDir local;
  const QString archive = local.filePath("pack.zip");
  ASSERT_TRUE(testsupport::WriteZip(archive, {{"pack/a.dat", "a"}, {"pack/b.dat", "b"}}));
  WriteFile(Fat("a.dat"), "the old file");
  plat::TZipMaster zip;
  zip.SetZipFileName(plat::ToWindows(archive));
  zip.ExtrBaseDir = plat::ToWindows(FFat.Root());
  zip.ExtrOptions = plat::ExtrOverWrite;
  EXPECT_EQ(zip.Extract(), 2);
  EXPECT_EQ(ReadFile(Fat("a.dat")), "a");
  EXPECT_EQ(ReadFile(Fat("b.dat")), "b");
  EXPECT_EQ(Entries(FFat.Root()), QStringList({"a.dat", "b.dat"}));
}

} // namespace
