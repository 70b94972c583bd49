// Script paths, the C: write guard, the parts of a copy statement and the
// delete and folder statements on local paths and in demonstration mode.
#include "WindowFixture.h"

#include "QV7_0_p.h"

#include "TestSupport.h"

#include "Clock.h"
#include "FileSys.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace {

class FileStatementsTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    plat::SetClockSpeed(1000);  // error messages hold the pane 5 s
    MsgTime = 0.01;
    ConnMode = 1;
    InstallFailed = false;
    WorkDir = plat::ToWindows(dir.path()) + "\\";
    plat::MapDrive('C', home.path());  // never the user's own home folder
    savedDir = plat::GetCurrentDir();
  }
  void TearDown() override {
    plat::SetCurrentDir(savedDir);
    plat::MapDrive('C', QString());
    WindowTest::TearDown();
  }

  // Leaves out the two header lines. A test that clears the log has no header and must compare
  // LogLines() itself.
  QStringList Log() const { return LogLines().mid(2); }
  QString Posix(const QString &relative) const { return dir.filePath(relative); }
  bool Exists(const QString &relative) const { return QFileInfo::exists(Posix(relative)); }

  QTemporaryDir dir, home;
  QString savedDir;
};

TEST_F(FileStatementsTest, ResolveScriptPathByKindAndFolders) {
  // A copy, because WorkDir itself changes at the end of the test.
  const QString w = WorkDir;
  // A bare name is trimmed and joined to the working folder, or to its "Source" or "Destination"
  // folder where that exists; an empty name gives the folder itself. A path that starts with a
  // slash of either kind gets "#:" in front only as a destination, and a path with a drive stays
  // as written.
  struct Case {
    const char *text;
    bool destination;
    bool subFolders;  // "Source" and "Destination" exist
    QString resolved;
  } cases[] = {
      {" a.dat ", false, false, w + "a.dat"},
      {"a.dat", false, true, w + "Source\\a.dat"},
      {"notes.txt", true, false, w + "notes.txt"},  // local: the working folder is Z:\...
      {"notes.txt", true, true, w + "Destination\\notes.txt"},
      {"", false, true, w + "Source\\"},
      {"\\ProgramFiles\\x.dat", true, false, "#:\\ProgramFiles\\x.dat"},
      {"/ProgramFiles/x.dat", true, false, "#:/ProgramFiles/x.dat"},
      {"#:\\DataFiles\\", true, false, "#:\\DataFiles\\"},
      {"D:\\Data\\", true, false, "D:\\Data\\"},
      {"\\ProgramFiles\\x.dat", false, false, "\\ProgramFiles\\x.dat"},  // no "#:" for a source
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Makes or removes both folders for each case, so the cases do not depend on their order.
    // Removal works because nothing is ever put into them.
    for (const char *sub : {"Source", "Destination"}) {
      if (c.subFolders)
        QDir(dir.path()).mkdir(sub);
      else
        QDir(dir.path()).rmdir(sub);
    }
    EXPECT_EQ(ResolveScriptPath(c.text, c.destination), c.resolved);
  }
  // The "#:" rule applies to the joined path as well: "\Setup\" and "x.dat" give "\Setup\x.dat",
  // which starts with a backslash and has no drive.
  WorkDir = "\\Setup\\";  // a working folder without a drive letter
  EXPECT_EQ(ResolveScriptPath("x.dat", true), "#:\\Setup\\x.dat");
}

TEST_F(FileStatementsTest, WriteGuardOnDriveC) {
  WorkDir = "C:\\Setup\\";
  // On C: a path is allowed by a whole folder name in it or by lying in the working folder,
  // whatever the case or the kind of slash. "C:\Temporary\" only begins like "Temp", and in
  // "C:\Windows\temp" the last part is a file name, so both are refused. None of these folders
  // exist in the mapped home folder; the names alone decide.
  struct Case {
    const char *path;
    bool allowed;
  } cases[] = {
      {"C:\\Temp\\x.dat", true},
      {"c:\\users\\me\\desktop\\", true},
      {"C:\\Documents\\Me\\Start Menu\\Programs\\Startup\\x.lnk", true},
      {"C:\\Program Files\\WEXL\\Tool.exe", true},
      {"C:\\Setup\\sub\\x.dat", true},  // the working folder and below
      {"c:/x/temp/y.dat", true},
      {"C:\\x/temp\\y.dat", true},
      {"D:\\x.dat", true},
      {"#:\\ProgramFiles\\x.dat", true},
      {"C:\\Windows\\x.dat", false},
      {"C:\\Temporary\\x.dat", false},
      {"C:\\Windows\\temp", false},   // the folder part ends before "temp"
      {"C:desktop.ini", false},       // drive-relative: the file lands in the drive's root
      {"C:x.dat", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    InstallFailed = false;
    // The log grows from case to case, so only the lines after this mark belong to the present
    // one.
    const qsizetype mark = LogLines().size();
    EXPECT_EQ(IsWriteAllowed(c.path), c.allowed);
    EXPECT_EQ(InstallFailed, !c.allowed);
    if (c.allowed)
      EXPECT_EQ(LogLines().mid(mark), QStringList());
    else
      EXPECT_EQ(LogLines().mid(mark), QStringList({QString("\tError: Attempting illegal write to C: drive (") +
                                         c.path + ")"}));
  }
}

// The guard judges where a path leads: ".." parts resolved, and a path into
// the folder of drive C: judged in its C: form, whatever letter wrote it.
TEST_F(FileStatementsTest, WriteGuardJudgesWhereThePathLeads) {
  // Hides the fixture's `home`. This one lies inside `dir`, which leaves room for places beside it
  // that the guard must let through.
  const QString home = dir.filePath("home");
  QDir().mkpath(home + "/Pkg");
  QDir().mkpath(home + "/Temp");
  plat::MapDrive('C', home);
  // The same folder in its Z: form: z + "\x.dat" and "C:\x.dat" name one file, so both must get
  // the same verdict.
  const QString z = plat::ToWindows(home);
  WorkDir = z + "\\Pkg\\";  // the working folder in the home folder, written on Z:
  // The verdict comes after ".." is resolved. z + "\Pkg\sub\..\..\x.dat" climbs out of the working
  // folder to "C:\x.dat" and is refused, while z + "\temp\sub\..\x.dat" stays in "C:\temp\" and is
  // allowed. z + "2\x.dat" shares the home folder's text but not the folder, so a match has to end
  // at a whole part.
  struct Case {
    QString path;
    bool allowed;
  } cases[] = {
      {z + "\\x.dat", false},
      {z + "\\Windows\\x.dat", false},
      {z.toUpper() + "\\x.dat", false},  // names match without regard to case
      {z + "/Windows/x.dat", false},
      {"C:\\Temp\\..\\x.dat", false},
      {"c:/temp/../x.dat", false},
      {z + "\\Temp\\..\\x.dat", false},
      {"C:\\Pkg\\..\\x.dat", false},
      {z + "\\Pkg\\sub\\..\\..\\x.dat", false},
      {"C:\\Users\\Me\\Desktop\\..\\..\\x.dat", false},
      {"C:\\Temp\\x.dat", true},
      {z + "\\Temp\\x.dat", true},
      {z + "\\temp\\sub\\..\\x.dat", true},
      {z + "\\Pkg\\sub\\x.dat", true},
      {"C:\\Pkg\\sub\\x.dat", true},  // the working folder in its C: form
      {"C:\\Users\\Me\\Desktop\\x.lnk", true},
      {z + "\\Users\\Me\\Start Menu\\Programs\\Startup\\x.lnk", true},
      {"C:\\Program Files\\WEXL\\Tool.exe", true},
      {z + "2\\x.dat", true},  // beside the home folder, not in it
      {plat::ToWindows(dir.path()) + "\\x.dat", true},
      {"D:\\x.dat", true},
      {"#:\\ProgramFiles\\..\\x.dat", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    InstallFailed = false;
    const qsizetype mark = LogLines().size();
    EXPECT_EQ(IsWriteAllowed(c.path), c.allowed);
    EXPECT_EQ(InstallFailed, !c.allowed);
    // The message quotes the path as the script wrote it, not the resolved form that was judged.
    const QStringList refusal = {"\tError: Attempting illegal write to C: drive (" + c.path + ")"};
    EXPECT_EQ(LogLines().mid(mark), c.allowed ? QStringList() : refusal);
  }
}

// The guard judges the place the write will touch, however it is spelt: an
// empty part before "..", a drive-relative path, a link in an existing
// folder, a flag inside the path of a delete. Refused, the statement makes or
// deletes nothing in the home folder; allowed, it acts on the place judged.
TEST_F(FileStatementsTest, WriteGuardJudgesThePlaceTheWriteTouches) {
  const QString root = dir.filePath("home"), elsewhere = dir.filePath("elsewhere");
  for (const char *sub : {"home/Temp", "home/Desktop", "elsewhere", "pkg"})
    QDir().mkpath(dir.filePath(sub));
  ASSERT_TRUE(QFile::link(root, elsewhere + "/link-to-home"));
  ASSERT_TRUE(QFile::link(root + "/Temp", elsewhere + "/link-to-temp"));
  ASSERT_TRUE(QFile::link(root, root + "/Temp/up"));
  plat::MapDrive('C', root);
  WorkDir = plat::ToWindows(dir.filePath("pkg")) + "\\";
  testsupport::WriteFile(dir.filePath("pkg/src.txt"), "new");
  const QString outside = plat::ToWindows(elsewhere);
  const QString inHome = root + "/x.txt";
  struct Case {
    QString spelling;
    QString lands;  // where an allowed statement acts; empty: refused
    bool deleteOnly;
  } cases[] = {
      {"C:\\Temp\\\\..\\x.txt", {}, false},
      {"c:/temp//../x.txt", {}, false},
      {"C:desktop\\..\\x.txt", {}, false},
      {"Z:" + plat::ToWindows(root).mid(3) + "\\x.txt", {}, false},
      {outside + "\\link-to-home\\x.txt", {}, false},
      {"C:\\Temp\\up\\x.txt", {}, false},
      {"C:\\Desktop\\..:NoWildcardWarning\\x.txt", {}, true},
      {"C:\\Desktop\\:NoWildcardWarning\\..\\x.txt", {}, true},
      {"C:\\Temp\\x.txt", root + "/Temp/x.txt", false},
      {"C:desktop\\x.txt", root + "/Desktop/x.txt", false},
      {"C:\\Temp\\new\\\\..\\x.txt", root + "/Temp/x.txt", false},
      {outside + "\\link-to-temp\\x.txt", root + "/Temp/x.txt", false},
      {WorkDir + "x.txt", dir.filePath("pkg/x.txt"), false},
      {"Z:" + outside.mid(3) + "\\x.txt", elsewhere + "/x.txt", false},
  };
  const QString refusal = "\tError: Attempting illegal write to C: drive (";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.spelling.toStdString());
    const bool allowed = !c.lands.isEmpty();
    if (!c.deleteOnly) {
      QFile::remove(inHome);
      if (allowed)
        QFile::remove(c.lands);
      InstallFailed = false;
      const qsizetype mark = LogLines().size();
      form->DoCopyFile("src.txt to " + c.spelling);
      EXPECT_EQ(InstallFailed, !allowed);
      EXPECT_FALSE(QFileInfo::exists(inHome));
      if (allowed) {
        EXPECT_EQ(testsupport::ReadFile(c.lands), "new");
      } else {
        // A copy's refusal names the file's target as the copy writes it.
        const QString target = QString(c.spelling).replace('/', '\\');
        EXPECT_TRUE(LogLines().mid(mark).contains(refusal + target + ")"));
      }
    }
    testsupport::WriteFile(allowed ? c.lands : inHome, "old");
    InstallFailed = false;
    const qsizetype mark = LogLines().size();
    form->DoDeleteFile(c.spelling);
    EXPECT_EQ(InstallFailed, !allowed);
    EXPECT_EQ(QFileInfo::exists(allowed ? c.lands : inHome), !allowed);
    if (!allowed) {
      EXPECT_TRUE(LogLines().mid(mark).contains(refusal + c.spelling + ")"));
    }
  }
}

// An allowed place that is itself a link (a desktop folder that the
// desktop environment keeps under another name) is still that place,
// whichever drive spells it; a link inside an allowed place may not lead a
// write out of it, and the folder the link leads to is no allowed place of
// its own.
TEST_F(FileStatementsTest, WriteGuardTakesAnAllowedPlaceThatIsALink) {
  const QString root = home.path();
  for (const char *sub : {"Schreibtisch", "Temp"})
    QDir().mkpath(root + "/" + sub);
  ASSERT_TRUE(QFile::link(root + "/Schreibtisch", root + "/Desktop"));
  ASSERT_TRUE(QFile::link(root, root + "/Schreibtisch/up"));
  ASSERT_TRUE(QFile::link(root, root + "/Temp/out"));
  testsupport::WriteFile(Posix("src.txt"), "new");
  const QString desktop = root + "/Schreibtisch/x.txt", inHome = root + "/x.txt";
  struct Case {
    QString spelling;
    QString lands;  // where the statement acts; empty: refused
  } cases[] = {
      {"C:\\Desktop\\x.txt", desktop},
      {"c:/desktop/x.txt", desktop},
      {plat::ToWindows(root) + "\\Desktop\\x.txt", desktop},
      {"C:\\Desktop\\up\\x.txt", {}},
      {"C:\\Temp\\out\\x.txt", {}},
      {"C:\\Desktop\\..\\x.txt", {}},
      {"C:\\Schreibtisch\\x.txt", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.spelling.toStdString());
    const bool allowed = !c.lands.isEmpty();
    QFile::remove(desktop);
    QFile::remove(inHome);
    InstallFailed = false;
    form->DoCopyFile("src.txt to " + c.spelling);
    EXPECT_EQ(InstallFailed, !allowed);
    EXPECT_FALSE(QFileInfo::exists(inHome));
    EXPECT_EQ(QFileInfo::exists(desktop), allowed);

    testsupport::WriteFile(allowed ? c.lands : inHome, "old");
    InstallFailed = false;
    form->DoDeleteFile(c.spelling);
    EXPECT_EQ(InstallFailed, !allowed);
    EXPECT_EQ(QFileInfo::exists(allowed ? c.lands : inHome), !allowed);
  }
}

// Each file of a wildcard set is judged at its own target, the destination
// and its name joined as the copy writes them, just before it is written:
// a destination the guard would let pass can lead its files out of the
// allowed place through a link, and one it would refuse alone can hold
// files that land inside.
TEST_F(FileStatementsTest, WildcardCopyJudgesEachFilesOwnTarget) {
  const QString root = home.path();
  QDir().mkpath(root + "/Temp");
  ASSERT_TRUE(QFile::link(root, root + "/Temp/lnk"));
  for (const char *name : {"a1.txt", "a2.txt", "b1.txt"})
    testsupport::WriteFile(Posix(name), name);
  struct Landed {
    QString file;  // in the home folder's Temp folder
    QByteArray bytes;
  };
  struct Case {
    const char *arg;
    QList<Landed> lands;
    QStringList refused;  // the targets refused, in list order
  } cases[] = {
      {"a*.txt to C:\\Temp\\lnk\\.", {}, {"C:\\Temp\\lnk\\.a1.txt", "C:\\Temp\\lnk\\.a2.txt"}},
      {"a*.txt to C:\\Temp\\lnk\\", {}, {"C:\\Temp\\lnk\\a1.txt", "C:\\Temp\\lnk\\a2.txt"}},
      {"b*.txt to C:\\Temp\\.", {{".b1.txt", "b1.txt"}}, {}},
      {"?1.txt to C:\\Temp\\", {{"a1.txt", "a1.txt"}, {"b1.txt", "b1.txt"}}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arg);
    for (const QString &name : testsupport::Entries(root + "/Temp"))
      if (name != "lnk")
        QFile::remove(root + "/Temp/" + name);
    InstallFailed = false;
    const qsizetype mark = LogLines().size();
    form->DoCopyFile(c.arg);
    EXPECT_EQ(InstallFailed, !c.refused.isEmpty());
    EXPECT_EQ(testsupport::Entries(root), QStringList({"Temp"}));
    QStringList landed;
    for (const Landed &l : c.lands) {
      EXPECT_EQ(testsupport::ReadFile(root + "/Temp/" + l.file), l.bytes);
      landed << l.file;
    }
    landed << "lnk";
    landed.sort();
    EXPECT_EQ(testsupport::Entries(root + "/Temp"), landed);
    QStringList refusals;
    for (const QString &line : LogLines().mid(mark))
      if (line.startsWith("\tError: Attempting illegal write"))
        refusals << line;
    QStringList expected;
    for (const QString &target : c.refused)
      expected << "\tError: Attempting illegal write to C: drive (" + target + ")";
    EXPECT_EQ(refusals, expected);
  }
}

// A drive the view does not map names nothing, for every statement, even
// where its ".." parts would lead from the package folder (the current
// folder, as in a run) into a folder beside it: writes fail with their
// usual error, deletes delete nothing, tests answer not found.
TEST_F(FileStatementsTest, ADriveTheViewDoesNotMapNamesNothing) {
  const QString pkg = dir.filePath("pkg"), out = dir.filePath("out");
  testsupport::WriteFile(pkg + "/x.txt", "new");
  testsupport::WriteFile(out + "/victim.txt", "old");
  QDir().mkpath(out + "/empty");
  WorkDir = plat::ToWindows(pkg) + "\\";
  ASSERT_TRUE(plat::SetCurrentDir(WorkDir));
  const QStringList outBefore = testsupport::Entries(out), pkgBefore = testsupport::Entries(pkg);
  for (const QString &spelt : {QString("1:\\..\\..\\out\\"), QString("_:/../../out/"), QString("Q:\\..\\..\\out\\")}) {
    SCOPED_TRACE(spelt.toStdString());
    const QString d = QString(spelt).replace('/', '\\');  // as the copy engine writes it
    struct Step {
      std::function<void()> run;
      QString error;  // the statement's own error; empty: no failure
    } steps[] = {
        {[&] { form->DoCopyFile("x.txt to " + spelt + "x.txt"); },
         "\tError: Failed to copy " + WorkDir + "x.txt to " + d + "x.txt"},
        {[&] { form->DoCopyFile(spelt + "victim.txt to " + WorkDir + "copied.txt"); },
         "\tError: Failed to copy " + d + "victim.txt to " + WorkDir + "copied.txt"},
        {[&] { form->DoCopyFile(spelt + "*.txt to " + WorkDir); },
         "\tError: Unable to locate any files satisfying '" + d + "*.txt'"},
        {[&] { form->DoDeleteFile(spelt + "victim.txt"); },
         "\tError: Failed to delete \"" + spelt + "victim.txt\""},
        {[&] { form->DoMkDir(spelt + "made"); }, "\tError: Failed to make directory \"" + spelt + "made\""},
        {[&] { form->DoRmDir(d + "empty"); }, {}},  // already gone, as a folder that is not there
        {[&] { EXPECT_FALSE(form->CheckPathExists(spelt + "victim.txt", {})); }, {}},
        {[&] { EXPECT_FALSE(form->CheckPathExists(d, {})); }, {}},
    };
    for (const Step &step : steps) {
      InstallFailed = false;
      const qsizetype mark = LogLines().size();
      step.run();
      EXPECT_EQ(InstallFailed, !step.error.isEmpty());
      if (!step.error.isEmpty()) {
        EXPECT_TRUE(LogLines().mid(mark).contains(step.error)) << LogLines().mid(mark).join('\n').toStdString();
      }
    }
  }
  EXPECT_EQ(testsupport::Entries(out), outBefore);
  EXPECT_EQ(testsupport::Entries(pkg), pkgBefore);
  EXPECT_EQ(testsupport::ReadFile(out + "/victim.txt"), "old");
  EXPECT_TRUE(QFileInfo(out + "/empty").isDir());
}

TEST_F(FileStatementsTest, CopyArgumentParts) {
  // The first " to " divides the argument, so "x to y to z" copies to "y to z". Without one the
  // source is empty and the destination loses three characters: "a.dat \ProgramFiles\" becomes "at
  // \ProgramFiles\". In the last case 30 characters go from the flag's colon on, which are the 18
  // of the flag, a space and eleven digits, leaving "b 234".
  struct Case {
    const char *arg;
    const char *source;
    const char *destination;
    bool noOverwrite;
    bool noWildcardWarning;
  } cases[] = {
      {"a.dat to \\ProgramFiles\\ :NoOverwrite :NoWildcardWarning", "a.dat", "\\ProgramFiles\\", true, true},
      {"*.tap to \\ProgramFiles\\ :NoWildcardWarning", "*.tap", "\\ProgramFiles\\", false, true},
      {"a.dat to b.dat :NoOverwrite", "a.dat", "b.dat", true, false},
      {"x to y to z", "x", "y to z", false, false},
      {"a.dat \\ProgramFiles\\", "", "at \\ProgramFiles\\", false, false},  // no " to "
      {":NoOverwrite to x", ":NoOverwrite", "x", false, false},  // at the start it is no flag
      {"a to b :NoWildcardWarning 12345678901234", "a", "b 234", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arg);
    const CopyArgs args = SplitCopyArgs(c.arg);
    EXPECT_EQ(args.Source, c.source);
    EXPECT_EQ(args.Destination, c.destination);
    EXPECT_EQ(args.NoOverwrite, c.noOverwrite);
    EXPECT_EQ(args.NoWildcardWarning, c.noWildcardWarning);
  }
}

TEST_F(FileStatementsTest, DeleteLocalFiles) {
  // With this folder present, the bare name in the statements below resolves to a file inside it,
  // as for a copy's destination.
  QDir(dir.path()).mkdir("Destination");
  testsupport::WriteFile(Posix("Destination/notes.txt"), "n");
  const QString notes = WorkDir + "Destination\\notes.txt";
  form->DoDeleteFile("notes.txt :NoWildcardWarning");
  EXPECT_FALSE(Exists("Destination/notes.txt"));
  EXPECT_FALSE(InstallFailed);
  // The file is already gone, and for a file that is an error; a folder already gone is not, as
  // DoRmDir shows below.
  form->DoDeleteFile("notes.txt");
  EXPECT_TRUE(InstallFailed);
  EXPECT_EQ(Log(), QStringList({"\t\t\tDeleting: notes.txt :NoWildcardWarning",
                                "\t\t\tSuccessfully deleted \"" + notes + "\"",
                                "\t\t\tDeleting: notes.txt",
                                "\tError: Failed to delete \"" + notes + "\""}));
}

TEST_F(FileStatementsTest, DeleteRefusedByTheGuardDeletesNothing) {
  const QString home = dir.filePath("home");
  QDir().mkpath(home + "/Windows");
  QDir().mkpath(home + "/Temp");
  testsupport::WriteFile(home + "/Windows/x.dat", "x");
  plat::MapDrive('C', home);
  // Three spellings of one file: its C: form, its Z: form, and a way through the allowed Temp
  // folder and out again.
  for (const QString &arg : {QString("C:\\Windows\\x.dat"), plat::ToWindows(home) + "\\Windows\\x.dat",
                             QString("C:\\Temp\\..\\Windows\\x.dat")}) {
    SCOPED_TRACE(arg.toStdString());
    InstallFailed = false;
    // Puts back exactly the two lines that Log() leaves out, so each spelling is compared with a
    // fresh log.
    form->LogMemo->setPlainText("header\nheader");
    form->DoDeleteFile(arg);
    EXPECT_TRUE(QFileInfo::exists(home + "/Windows/x.dat"));
    EXPECT_TRUE(InstallFailed);
    // The guard's own line comes first, then the statement's. There is no "Deleting:" line,
    // because the refusal comes before the statement announces its work.
    EXPECT_EQ(Log(), QStringList({"\tError: Attempting illegal write to C: drive (" + arg + ")",
                                  "\tError: \"" + arg + "\" is protected by Installer so unable to delete"}));
  }
}

TEST_F(FileStatementsTest, MakeAndRemoveLocalFolders) {
  const QString tools = WorkDir + "Tools";
  const QString deep = WorkDir + "No\\Parent";
  // The closing backslash is dropped before the folder is made and logged; DoRmDir below keeps it
  // in its messages.
  form->DoMkDir(tools + "\\");
  EXPECT_TRUE(Exists("Tools"));
  // An existing folder is only noted in the log. The next statement is the one that fails: its
  // parent "No" is missing, and missing parents are not made.
  form->DoMkDir(tools);
  form->DoMkDir(deep);
  EXPECT_TRUE(InstallFailed);
  EXPECT_EQ(Log(), QStringList({"\t\t\tMaking directory \"" + tools + "\"",
                                "\t\t\tSuccessfully made directory \"" + tools + "\"",
                                "\t\t\tDirectory \"" + tools + "\" already exists",
                                "\t\t\tMaking directory \"" + deep + "\"",
                                "\tError: Failed to make directory \"" + deep + "\""}));

  InstallFailed = false;
  // This removes the header lines too, so the comparison below takes the whole of LogLines().
  form->LogMemo->clear();
  testsupport::WriteFile(Posix("Full/x.dat"), "x");
  form->DoRmDir(tools + "\\");
  EXPECT_FALSE(Exists("Tools"));
  // Removing a folder that is already gone counts as done, so a script can be run again without
  // failing here.
  form->DoRmDir(tools + "\\");
  EXPECT_FALSE(InstallFailed);
  // Only an empty folder is removed; one with a file in it fails the run and keeps its content.
  form->DoRmDir(WorkDir + "Full");
  EXPECT_TRUE(Exists("Full/x.dat"));
  EXPECT_TRUE(InstallFailed);
  EXPECT_EQ(LogLines(), QStringList({"\t\t\tDeleting directory \"" + tools + "\\\"",
                                     "\t\t\tSuccessfully deleted directory \"" + tools + "\\\"",
                                     "\t\t\tDirectory \"" + tools + "\\\" already deleted",
                                     "\t\t\tDeleting directory \"" + WorkDir + "Full\"",
                                     "\t\t\tIO failure deleting " + WorkDir + "Full",
                                     "\tError: Failed to delete directory \"" + WorkDir + "Full\""}));
}

TEST_F(FileStatementsTest, DemonstrationModeReportsSuccessWithoutActing) {
  ConnMode = 0;
  testsupport::WriteFile(Posix("Full/x.dat"), "x");
  const QString full = WorkDir + "Full";
  // In this mode the log reads as if each statement had worked, including two that would go
  // differently on the disk: "Full" is not empty and "Gone" never existed.
  form->DoDeleteFile(full + "\\x.dat");
  form->DoMkDir(WorkDir + "New");
  form->DoRmDir(full);
  form->DoRmDir(WorkDir + "Gone");
  EXPECT_TRUE(Exists("Full/x.dat"));
  EXPECT_FALSE(Exists("New"));
  EXPECT_FALSE(InstallFailed);
  EXPECT_EQ(Log(), QStringList({"\t\t\tDeleting: " + full + "\\x.dat",
                                "\t\t\tSuccessfully deleted \"" + full + "\\x.dat\"",
                                "\t\t\tMaking directory \"" + WorkDir + "New\"",
                                "\t\t\tSuccessfully made directory \"" + WorkDir + "New\"",
                                "\t\t\tDeleting directory \"" + full + "\"",
                                "\t\t\tSuccessfully deleted directory \"" + full + "\"",
                                "\t\t\tDeleting directory \"" + WorkDir + "Gone\"",
                                "\t\t\tSuccessfully deleted directory \"" + WorkDir + "Gone\""}));
}

} // namespace
