// Matching a name without regard to case against a folder's kept names:
// every change to the folder, by our own calls, plain POSIX calls or another
// process, and however close together in time, is seen at the next look-up.
#include "FileSys.h"
#include "FolderNames.h"
#include "Paths.h"
#include "QtPrinters.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>

namespace {

using plat::CaseInsensitiveEntry;

void Create(const QString &path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path.toStdString();
  ::close(fd);
}

// Runs a command line in a process of its own, in `folder`.
void Elsewhere(const QString &folder, const QString &command) {
  QProcess sh;
  sh.setWorkingDirectory(folder);
  sh.start("sh", {"-c", command});
  ASSERT_TRUE(sh.waitForFinished(10000));
  ASSERT_EQ(sh.exitCode(), 0) << command.toStdString();
}

TEST(FolderNames, ChangesBehindOurBackAreSeen) {
  QTemporaryDir dir;
  const QString f = dir.filePath("Parent/Folder"), link = dir.filePath("link"), other = dir.filePath("Other");
  ASSERT_TRUE(QDir().mkpath(f));
  ASSERT_TRUE(QDir().mkpath(other));
  Create(other + "/Game.tAp");
  ASSERT_TRUE(QFile::link(f, link));
  const QString win = plat::ToWindows(f) + "\\";
  testsupport::WriteFile(dir.filePath("src.dat"), "s");
  struct Step {
    const char *what;
    std::function<void()> change;
    QString folder;  // where it is looked up
    QString answer;  // for "game.tap"
  } steps[] = {
      {"nothing yet", [] {}, f, ""},
      {"made by a POSIX call", [&] { Create(f + "/Game.TAP"); }, f, "Game.TAP"},
      {"renamed by a POSIX call", [&] { ASSERT_EQ(::rename(QFile::encodeName(f + "/Game.TAP"), QFile::encodeName(f + "/GAME.tap")), 0); }, f, "GAME.tap"},
      {"renamed by another process", [&] { Elsewhere(f, "mv GAME.tap gAmE.TaP"); }, f, "gAmE.TaP"},
      {"looked up through a link", [] {}, link, "gAmE.TaP"},
      {"removed by another process", [&] { Elsewhere(f, "rm gAmE.TaP"); }, link, ""},
      {"made by another process", [&] { Elsewhere(f, "touch Game.Tap"); }, f, "Game.Tap"},
      {"removed by a POSIX call", [&] { ASSERT_EQ(::unlink(QFile::encodeName(f + "/Game.Tap")), 0); }, f, ""},
      {"copied in by our own call", [&] { ASSERT_TRUE(plat::CopyFile(plat::ToWindows(dir.filePath("src.dat")), win + "GAME.TAP", false)); }, f, "GAME.TAP"},
      {"deleted by our own call", [&] { ASSERT_TRUE(plat::DeleteFile(win + "GAME.TAP")); }, f, ""},
      {"made through the link", [&] { Create(link + "/gamE.tap"); }, f, "gamE.tap"},
      {"the link now leads to another folder",
       [&] {
         ASSERT_TRUE(QFile::remove(link));
         ASSERT_TRUE(QFile::link(other, link));
       },
       link, "Game.tAp"},
      {"the folder's parent replaced by another",  // nothing told of the folder itself
       [&] {
         ASSERT_TRUE(QDir().rename(dir.filePath("Parent"), dir.filePath("Old")));
         ASSERT_TRUE(QDir().mkpath(f));
         Create(f + "/GaMe.TaP");
       },
       f, "GaMe.TaP"},
      {"the folder removed", [&] { ASSERT_TRUE(QDir(f).removeRecursively()); }, f, ""},
      {"made again, empty", [&] { ASSERT_TRUE(QDir().mkpath(f)); }, f, ""},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(CaseInsensitiveEntry(s.folder, "game.tap"), s.answer);
    EXPECT_EQ(plat::ToPosix(plat::ToWindows(s.folder) + "\\GAME.TAP"),
              s.folder + "/" + (s.answer.isEmpty() ? QString("GAME.TAP") : s.answer));
  }
}

// Changes far closer together than the clock tick from which many kernels
// stamp a folder's change time (a few milliseconds), so that time cannot
// tell them apart there: each is seen.
TEST(FolderNames, ChangesWithinOneClockTickAreSeen) {
  QTemporaryDir dir;
  const QString f = dir.path();
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const QString made = QStringLiteral("Name%1.X").arg(i), renamed = QStringLiteral("nAME%1.x").arg(i);
    const QString asked = made.toLower();
    ASSERT_EQ(CaseInsensitiveEntry(f, asked), "");
    Create(f + "/" + made);
    ASSERT_EQ(CaseInsensitiveEntry(f, asked), made);
    ASSERT_EQ(::rename(QFile::encodeName(f + "/" + made), QFile::encodeName(f + "/" + renamed)), 0);
    ASSERT_EQ(CaseInsensitiveEntry(f, asked), renamed);
    ASSERT_EQ(::unlink(QFile::encodeName(f + "/" + renamed)), 0);
    ASSERT_EQ(CaseInsensitiveEntry(f, asked), "");
  }
}

// What reading the folder now gives, by bytes: the entries that match `name`.
QStringList MatchingBytes(const QString &folder, const QString &name) {
  QStringList found;
  const QByteArray path = QFile::encodeName(folder);
  DIR *dir = ::opendir(path.constData());
  if (!dir)
    return found;
  while (const dirent *entry = ::readdir(dir)) {
    const QString entryName = QFile::decodeName(entry->d_name);
    if (entryName.compare(name, Qt::CaseInsensitive) == 0)
      found << entryName;
  }
  ::closedir(dir);
  return found;
}

// Seeded random changes over more folders than are kept at once, each
// answer checked against reading the folder at that moment. Among the
// changes are swaps of two names in one step (renameat2 with
// RENAME_EXCHANGE), which tell each name as gone and as come, and among the
// names are two that are no UTF-8 and read alike.
TEST(FolderNames, AgreesWithReadingTheFolderAfterRandomChanges) {
  QTemporaryDir dir;
  QRandomGenerator random(20240607);
  constexpr int kFolders = 80;
  const QList<QByteArray> names = {"a.dat", "A.DAT", "a.Dat", "Bee.txt", "BEE.TXT", "c", "C",
                                   "\xc3\xbc.x", "\xc3\x9c.X", "caf\xe9", "caf\xe8"};
  QStringList folders;
  for (int i = 0; i < kFolders; ++i) {
    folders << dir.filePath(QString::number(i));
    ASSERT_TRUE(QDir().mkpath(folders.last()));
  }
  for (int step = 0; step < 3000; ++step) {
    const QByteArray folder = QFile::encodeName(folders[int(random.bounded(kFolders))]);
    const QByteArray one = folder + "/" + names[int(random.bounded(names.size()))];
    const QByteArray other = folder + "/" + names[int(random.bounded(names.size()))];
    switch (random.bounded(5)) {
    case 0:
      ::close(::open(one.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
      break;
    case 1:
      ::unlink(one.constData());
      break;
    case 2:
      ::rename(one.constData(), other.constData());
      break;
    case 3:
      ::renameat2(AT_FDCWD, one.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE);
      break;
    default:
      break;  // only looked up
    }
    for (const QByteArray &name : names) {
      const QString asked = QFile::decodeName(name);
      SCOPED_TRACE(QString("step %1: %2 in %3").arg(step).arg(asked, QFile::decodeName(folder)).toStdString());
      const QStringList now = MatchingBytes(QFile::decodeName(folder), asked);
      const QString answer = CaseInsensitiveEntry(QFile::decodeName(folder), asked);
      if (now.isEmpty()) {
        EXPECT_EQ(answer, "");
      } else {
        EXPECT_TRUE(now.contains(answer)) << answer.toStdString();
      }
    }
  }
}

// The names kept in all folders together stay within a bound: folders
// whose names do not fit beside the others' are read for each look-up, or
// make room, and the answers stay those of reading the folder.
TEST(FolderNames, KeptNamesStayWithinTheirBound) {
  constexpr qsizetype kBound = 40000;
  QTemporaryDir dir;
  const QString a = dir.filePath("a"), b = dir.filePath("b");
  const auto fill = [](const QString &folder, int from, int to) {
    QDir().mkpath(folder);
    for (int i = from; i < to; ++i)
      Create(folder + QStringLiteral("/Name%1.Dat").arg(i));
  };
  fill(a, 0, 25000);
  fill(b, 0, 20000);
  EXPECT_EQ(CaseInsensitiveEntry(a, "name7.dat"), "Name7.Dat");
  // Folders that tests before this one looked into may still be kept.
  EXPECT_GE(plat::KeptFolderNames(), 25000);
  EXPECT_EQ(CaseInsensitiveEntry(b, "NAME19999.DAT"), "Name19999.Dat");
  EXPECT_LE(plat::KeptFolderNames(), kBound);
  EXPECT_EQ(CaseInsensitiveEntry(a, "name24999.dat"), "Name24999.Dat");
  EXPECT_LE(plat::KeptFolderNames(), kBound);

  // One folder that grows past the bound alone is no longer kept (the
  // bound could not hold with it), and is read for each look-up.
  fill(b, 20000, int(kBound) + 1);
  EXPECT_EQ(CaseInsensitiveEntry(b, "name40000.dat"), "Name40000.Dat");
  EXPECT_LE(plat::KeptFolderNames(), kBound);
  ASSERT_EQ(::rename(QFile::encodeName(b + "/Name5.Dat"), QFile::encodeName(b + "/NAME5.DAT")), 0);
  EXPECT_EQ(CaseInsensitiveEntry(b, "name5.dat"), "NAME5.DAT");
  EXPECT_LE(plat::KeptFolderNames(), kBound);
}

} // namespace
