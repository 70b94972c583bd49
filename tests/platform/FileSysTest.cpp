// Windows-semantics file calls: search, attributes, copy, delete, folders.
#include "DosDateTime.h"
#include "FileSys.h"
#include "Paths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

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

// A link whose target is gone is an entry of its folder as Windows lists
// it: a plain file, found by the search and deleted as the link itself;
// its target, should it come back meanwhile, is never touched.
TEST_F(FileSysTest, ALinkWhoseTargetIsGoneIsListedAndDeletedAsItself) {
  const QString target = dir.path() + "/Source/target.txt";
  ASSERT_TRUE(QFile::link(target, dir.path() + "/dangling.txt"));
  EXPECT_EQ(Find("*.txt", 0), (std::set<QString>{"dangling.txt", "readme.txt"}));
  plat::TSearchRec rec;
  ASSERT_EQ(plat::FindFirst(win + "dangling.txt", plat::faAnyFile, rec), 0);
  EXPECT_EQ(rec.Attr, plat::faArchive);
  EXPECT_EQ(rec.Size, 0);
  EXPECT_TRUE(plat::FileDateToDateTime(rec.Time).isValid());
  plat::FindClose(rec);

  testsupport::WriteFile(target, "came back");
  EXPECT_TRUE(plat::DeleteFile(win + "dangling.txt"));
  EXPECT_FALSE(QFileInfo(dir.path() + "/dangling.txt").isSymLink());
  EXPECT_EQ(testsupport::ReadFile(target), "came back");

  ASSERT_TRUE(QFile::link(dir.path() + "/gone.txt", dir.path() + "/dangling.txt"));
  EXPECT_TRUE(plat::DeleteFile(win + "dangling.txt"));
  EXPECT_FALSE(QFileInfo(dir.path() + "/dangling.txt").isSymLink());
  EXPECT_FALSE(plat::DeleteFile(win + "dangling.txt"));
}

// Named exactly, such a link is the entry meant, not a file whose name
// differs from it only in case, in whichever order the folder lists them.
TEST_F(FileSysTest, ALinkWhoseTargetIsGoneIsTheEntryItsExactNameMeans) {
  for (const bool linkFirst : {true, false}) {
    SCOPED_TRACE(linkFirst ? "the link made first" : "the file made first");
    const QString folder = dir.path() + (linkFirst ? "/LinkFirst" : "/FileFirst");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto makeLink = [&] { ASSERT_TRUE(QFile::link(folder + "/gone.txt", folder + "/Stale.txt")); };
    if (linkFirst)
      makeLink();
    testsupport::WriteFile(folder + "/stale.txt", "keep me");
    if (!linkFirst)
      makeLink();
    EXPECT_EQ(plat::ToPosix(plat::ToWindows(folder) + "\\Stale.txt"), folder + "/Stale.txt");
    EXPECT_TRUE(plat::DeleteFile(plat::ToWindows(folder) + "\\Stale.txt"));
    EXPECT_FALSE(QFileInfo(folder + "/Stale.txt").isSymLink());
    EXPECT_EQ(testsupport::ReadFile(folder + "/stale.txt"), "keep me");
  }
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

// With fail-if-exists a copy takes the target's name only while nothing
// has it: a file that appears there while the copy is written is kept, not
// replaced. A rival thread makes that file as soon as the copy's temporary
// file shows in the folder (the source is large enough that the copy is
// still being written then); a round in which the copy was quicker is tried
// again.
TEST_F(FileSysTest, FailIfExistsKeepsAFileThatAppearsDuringTheCopy) {
  const QByteArray big(32 * 1024 * 1024, 'b');
  testsupport::WriteFile(dir.path() + "/big.bin", big);
  const QString out = dir.path() + "/out";
  const QByteArray target = QFile::encodeName(out + "/target.bin");
  ASSERT_TRUE(QDir().mkpath(out));
  bool raced = false;
  for (int round = 0; round < 10 && !raced; ++round) {
    QFile::remove(QFile::decodeName(target));
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(out).constData(), IN_CREATE), 0);
    QByteArray firstCreated;
    std::thread rival([&] {
      alignas(inotify_event) char events[4096];
      if (::read(watch, events, sizeof events) <= 0)
        return;
      firstCreated = reinterpret_cast<const inotify_event *>(events)->name;
      if (!firstCreated.startsWith(".target.bin."))
        return;  // not the copy's temporary file
      const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      raced = fd >= 0 && ::write(fd, "rival", 5) == 5;
      if (fd >= 0)
        ::close(fd);
    });
    const bool copied = plat::CopyFile(win + "big.bin", plat::ToWindows(out) + "\\target.bin", true);
    // Wakes the rival should the copy have made no file at all.
    testsupport::WriteFile(out + "/wake", "");
    rival.join();
    ::close(watch);
    QFile::remove(out + "/wake");
    EXPECT_TRUE(firstCreated.startsWith(".target.bin.")) << firstCreated.constData();
    if (!raced)
      continue;
    EXPECT_FALSE(copied);
    EXPECT_EQ(testsupport::ReadFile(QFile::decodeName(target)), "rival");
    EXPECT_EQ(testsupport::Entries(out), QStringList{"target.bin"});
  }
  EXPECT_TRUE(raced) << "the copy always ended before the rival file appeared";
}

// Only a regular file is copied: a device gives endless data or none,
// and a FIFO would hold the copy until someone writes to it. Each fails at
// once; a copy that waits is given its end of file so the test can end.
TEST_F(FileSysTest, CopiesOnlyRegularFiles) {
  const QString fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString &source : {fifo, QStringLiteral("/dev/null")}) {
    SCOPED_TRACE(source.toStdString());
    const QString target = dir.path() + "/copy.bin";
    QFile::remove(target);
    auto copy = std::async(std::launch::async, [&] {
      return plat::CopyFile(plat::ToWindows(source), plat::ToWindows(target), false);
    });
    if (copy.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the copy waits";
      const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0)
        ::close(writer);
    }
    EXPECT_FALSE(copy.get());
    EXPECT_FALSE(QFileInfo::exists(target));
  }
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
