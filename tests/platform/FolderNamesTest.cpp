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

#include <fcntl.h>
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

// What reading the folder now gives: the entries that match `name`.
QStringList Matching(const QString &folder, const QString &name) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    if (it.fileName().compare(name, Qt::CaseInsensitive) == 0)
      found << it.fileName();
  }
  return found;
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

// Seeded random changes over more folders than are kept at once, each
// answer checked against reading the folder at that moment.
TEST(FolderNames, AgreesWithReadingTheFolderAfterRandomChanges) {
  QTemporaryDir dir;
  QRandomGenerator random(20240607);
  constexpr int kFolders = 80;
  const QStringList names = {"a.dat", "A.DAT", "a.Dat", "Bee.txt", "BEE.TXT", "c", "C", "ü.x", "Ü.X"};
  QStringList folders;
  for (int i = 0; i < kFolders; ++i) {
    folders << dir.filePath(QString::number(i));
    ASSERT_TRUE(QDir().mkpath(folders.last()));
  }
  for (int step = 0; step < 3000; ++step) {
    const QString folder = folders[int(random.bounded(kFolders))];
    const QString one = folder + "/" + names[int(random.bounded(names.size()))];
    const QString other = folder + "/" + names[int(random.bounded(names.size()))];
    switch (random.bounded(4)) {
    case 0:
      Create(one);
      break;
    case 1:
      ::unlink(QFile::encodeName(one));
      break;
    case 2:
      ::rename(QFile::encodeName(one), QFile::encodeName(other));
      break;
    default:
      break;  // only looked up
    }
    for (const QString &name : names) {
      SCOPED_TRACE(QString("step %1: %2 in %3").arg(step).arg(name, folder).toStdString());
      const QStringList now = Matching(folder, name);
      const QString answer = CaseInsensitiveEntry(folder, name);
      if (now.isEmpty()) {
        EXPECT_EQ(answer, "");
      } else {
        EXPECT_TRUE(now.contains(answer)) << answer.toStdString();
      }
    }
  }
}

} // namespace
