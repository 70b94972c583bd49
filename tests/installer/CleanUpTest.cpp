// Tests of the clean-up statements on a real working folder: which names
// are spared, what CleanMainDir and ClearSourceDir delete and leave, the
// limit of one clean-up, and that links never lead the deletion out.
#include "WorkFolderFixture.h"

#include "QV7_0_p.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace {

// Puts real files, links and a read-only file into the working folder, runs a clean-up and
// compares what is left on the disk and in the log. IsKeptFile is tested on names alone, then
// CleanMainDir and ClearSourceDir are called directly, and last both run as script statements
// through Preprocess and DoActions. Link targets lie in a second temporary folder, whose files
// must outlive the clean-ups.
const QString LogDeleteFailure = QStringLiteral("\t\t\tIO failure deleting ");

class CleanUpTest : public WorkFolderTest {
protected:
  bool Logged(const QString &line) const { return LogLines().contains(line); }
};

TEST_F(CleanUpTest, KeptNamesIgnoreTheCaseOfLetters) {
  InitKeepFiles();
  struct Case {
    QString name;
    bool kept;
  };
  const QString exeName = plat::ExtractFileName(plat::ExeName());
  // In these rows ".log" may stand inside a name, as in "driver.log.old", but "QUORVALE_log.txt"
  // has no dot before it and is not kept. For the program's own name an added ending does count:
  // the name is kept, the same name with ".old" is not.
  std::vector<Case> cases = {
      {"SPLASH.JPG", true},
      {"quorvale.INI", true},
      {"driver.log.old", true},
      {"Setup.LOG", true},
      {"TFDLL.DLL", false},
      {"tfdll.dll", false},
      {"setupapi.DLL", true},
      {exeName, true},
      {exeName + ".old", false},
      {"Installer2.cfg", false},
      {"readme.txt", false},
      {"QUORVALE_log.txt", false},
      {"My Success.txt", false},
      {"DelZip179.dll.bak", false},
      {"", false},
  };
  // Every name of the package's own files, written in capitals.
  for (const char *own : {"DelZip179.dll", "tfWinUsb.DLL", "Installer.cfg", "Brenwick.exe",
                          "Splash.jpg", "Quorvale.ini", "TFDN_USB.exe", "Vista.dll", "XP.dll",
                          "SetUp.exe", "Quorvale.exe", "Install Error.txt", "Install Success.txt",
                          "FwLoad.tap", "vUrN.tfd"})
    cases.push_back({QString::fromLatin1(own).toUpper(), true});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(IsKeptFile(c.name), c.kept);
  }
}

TEST_F(CleanUpTest, CleanMainDirLeavesOwnFilesFoldersAndLinkTargets) {
  const QString exeName = plat::ExtractFileName(plat::ExeName());
  const QStringList kept = {"SPLASH.JPG", "quorvale.INI", "driver.log.old", "XP.DLL",
                            "SetupApi.dll", exeName};
  const QStringList deleted = {"Installer2.cfg", "TFDLL.DLL", "readme.txt", "QUORVALE_log.txt", "file-link.txt",
                               "dangling.txt"};
  // The two link names are left out, because QFile::link fails where a file of that name exists.
  for (const QString &name : kept + QStringList{"Installer2.cfg", "TFDLL.DLL", "readme.txt", "QUORVALE_log.txt"})
    MakeFile(name);
  MakeFile("Sub/inner.txt");
  MakeFile("Source/payload.tap");
  MakeFile("locked.txt");
  // On a POSIX system the right to delete comes from the folder, not from the file, so a plain
  // removal would succeed here. CleanMainDir has to spare the read-only file itself and log the
  // failure.
  QFile::setPermissions(Posix("locked.txt"), QFile::ReadOwner | QFile::ReadGroup);

  QTemporaryDir outside;
  testsupport::WriteFile(outside.filePath("victim.txt"), "keep");
  testsupport::WriteFile(outside.filePath("Folder/deep.txt"), "keep");
  ASSERT_TRUE(QFile::link(outside.filePath("Folder"), Posix("folder-link")));
  ASSERT_TRUE(QFile::link(outside.filePath("victim.txt"), Posix("file-link.txt")));
  ASSERT_TRUE(QFile::link(outside.filePath("gone.txt"), Posix("dangling.txt")));

  form->CleanMainDir();

  for (const QString &name : kept + QStringList{"Sub/inner.txt", "Source/payload.tap", "folder-link"}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(Exists(name));
  }
  for (const QString &name : deleted) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(Exists(name));
  }
  EXPECT_TRUE(QFileInfo::exists(outside.filePath("victim.txt")));
  // Opening a dangling link for writing would create its target, so this shows that the link was
  // not written through.
  EXPECT_FALSE(QFileInfo::exists(outside.filePath("gone.txt")));
  EXPECT_TRUE(QFileInfo::exists(outside.filePath("Folder/deep.txt")));
  EXPECT_TRUE(Exists("locked.txt"));
  EXPECT_TRUE(Logged("\t\tClearing old configuration etc files"));
  EXPECT_TRUE(Logged(LogDeleteFailure + WorkDir + "locked.txt"));
  EXPECT_FALSE(InstallFailed);
}

// A name may hold "\" (and ".."), and needs not be UTF-8: each clean-up
// deletes the very entry it listed, never what its name would name as a
// path, and judges the name as it is.
TEST_F(CleanUpTest, DeletesTheEntriesListedNotWhatTheirNamesLeadTo) {
  QTemporaryDir outside(QDir(Work.path()).absoluteFilePath("../outside-XXXXXX"));
  const QString outsideName = QFileInfo(outside.path()).fileName();
  const QString victim = QFileInfo(Work.path()).fileName() + "-victim.txt";
  testsupport::WriteFile(QDir(Work.path()).absoluteFilePath("../" + victim), "keep");
  testsupport::WriteFile(outside.filePath("victim2.txt"), "keep");
  MakeFile("Splash.jpg");
  MakeFile("Source/sub/inner.txt");
  const QStringList strange = {"..\\" + victim, "a\\..\\..\\" + outsideName + "\\victim2.txt",
                               "x\\..\\SPLASH.JPG"};
  for (const QString &name : strange) {
    MakeFile(name);
    MakeFile("Source/" + name);
  }
  MakeFile("Source/..\\Splash.jpg");
  MakeFile("Source/sub\\inner.txt");
  const QByteArray latin1 = QFile::encodeName(Work.path()) + "/caf\xe9.txt";
  ::close(::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644));
  ASSERT_EQ(::access(latin1.constData(), F_OK), 0);

  form->ClearSourceDir();
  form->CleanMainDir();

  for (const QString &name : strange) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(Exists(name));
  }
  EXPECT_FALSE(Exists("Source/..\\Splash.jpg"));
  EXPECT_FALSE(Exists("Source/sub\\inner.txt"));
  EXPECT_TRUE(Exists("Source/sub/inner.txt"));
  EXPECT_TRUE(Exists("Splash.jpg"));
  EXPECT_EQ(::access(latin1.constData(), F_OK), -1);
  EXPECT_EQ(testsupport::ReadFile(QDir(Work.path()).absoluteFilePath("../" + victim)), "keep");
  EXPECT_EQ(testsupport::ReadFile(outside.filePath("victim2.txt")), "keep");
  QFile::remove(QDir(Work.path()).absoluteFilePath("../" + victim));
}

TEST_F(CleanUpTest, OneCleanUpDeletesTheFirst199FoundAndTheLast) {
  const auto name = [](int i) { return QStringLiteral("f%1.tmp").arg(i, 3, 10, QLatin1Char('0')); };
  for (int i = 0; i < 250; ++i)
    MakeFile(name(i));

  form->CleanMainDir();
  for (int i = 0; i < 250; ++i) {
    SCOPED_TRACE(name(i).toStdString());
    // Of f000 to f249 the first 199 go, f000 to f198, and so does f249, which leaves the 50 files
    // f199 to f248. This counts on the files being found in name order, which is why name pads to
    // three digits.
    EXPECT_EQ(Exists(name(i)), i >= 199 && i < 249);
  }

  form->CleanMainDir();
  EXPECT_TRUE(QDir(Work.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(CleanUpTest, ClearSourceDir) {
  QTemporaryDir outside;
  // Names the folder itself, with no file after the backslash: it is logged when Source cannot be
  // removed, because it holds a sub-folder or is a link.
  const QString sourceFailure = LogDeleteFailure + WorkDir + "Source\\";
  struct Case {
    const char *what;
    // Must return void, because ASSERT_TRUE leaves by a plain return. It leaves just the lambda,
    // so the case itself goes on.
    std::function<void()> setUp;
    QStringList present;  // afterwards
    QStringList absent;
    QStringList logged;
    bool failureLogged;
  };
  const QString deleting = "\t\tDeleting \"Source\" subdirectory and its contents";
  const std::vector<Case> cases = {
      {"no Source folder", [] {}, {}, {"Source"}, {"\t\t\"Source\" subdirectory does not exist"}, false},
      {"loose files: all deleted, the folder removed",
       [&] {
         MakeFile("Source/a.tap");
         MakeFile("Source/.hidden");
         MakeFile("kept.txt");
       },
       {"kept.txt"},
       {"Source"},
       {deleting},
       false},
      {"a link whose target is gone is deleted as itself, the folder removed",
       [&] {
         MakeFile("Source/a.tap");
         ASSERT_TRUE(QFile::link(outside.filePath("gone.tap"), Posix("Source/dangling.tap")));
       },
       {},
       {"Source"},
       {deleting},
       false},
      {"a sub-folder stays, and so does the folder",
       [&] {
         MakeFile("Source/a.tap");
         MakeFile("Source/Inner/b.tap");
       },
       {"Source/Inner/b.tap"},
       {"Source/a.tap"},
       {deleting},
       true},
      {"a Source that links elsewhere is not followed",
       [&] {
         testsupport::WriteFile(outside.filePath("elsewhere/c.tap"), "keep");
         ASSERT_TRUE(QFile::link(outside.filePath("elsewhere"), Posix("Source")));
       },
       {"Source"},
       {},
       {deleting},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.setUp();
    form->LogMemo->clear();
    // Moves out of the working folder first, so that the check of the current folder below shows
    // where ClearSourceDir went.
    plat::SetCurrentDir(plat::GetTempPath());

    form->ClearSourceDir();

    for (const QString &rel : c.present)
      EXPECT_TRUE(Exists(rel)) << rel.toStdString();
    for (const QString &rel : c.absent)
      EXPECT_FALSE(Exists(rel)) << rel.toStdString();
    for (const QString &line : c.logged)
      EXPECT_TRUE(Logged(line)) << line.toStdString();
    EXPECT_EQ(Logged(sourceFailure), c.failureLogged);
    if (c.logged.contains(deleting)) {
      EXPECT_EQ(plat::GetCurrentDir() + '\\', WorkDir);
    }
    // A link first, so that the removal never reaches through it.
    QFile::remove(Posix("Source"));
    // QFile::remove does not take a real folder, so this line clears that case. The next row needs
    // to start without a Source.
    QDir(Posix("Source")).removeRecursively();
  }
  EXPECT_TRUE(QFileInfo::exists(outside.filePath("elsewhere/c.tap")));
}

TEST_F(CleanUpTest, TheStatementsIgnoreTextAfterTheirKeyword) {
  MakeFile("Source/payload.tap");
  MakeFile("Splash.jpg");
  MakeFile("readme.txt");
  InstallFailed = false;
  ScriptLines.fill(QString());
  // The script is counted from 1, so slot 0 stays empty and LineCount is also the index of the
  // last line.
  ScriptLines[1] = "ClearSourceDir: the payload is on the Ruzor now";
  ScriptLines[2] = "CleanMainDir: and the rest";
  LineCount = 2;
  ASSERT_TRUE(Preprocess());

  form->DoActions();

  EXPECT_FALSE(Exists("Source"));
  EXPECT_FALSE(Exists("readme.txt"));
  EXPECT_TRUE(Exists("Splash.jpg"));
  EXPECT_FALSE(InstallFailed);
}

} // namespace
