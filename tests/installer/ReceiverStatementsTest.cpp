// The folder statements and the file and folder tests on receiver paths,
// over the simulated receiver and in demonstration mode.
#include "WindowFixture.h"

#include "QV7_0_p.h"
#include "SimulatedPvr.h"
#include "TestSupport.h"

#include "My_RuzorWrap.h"

#include "Clock.h"
#include "Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Runs the folder, copy, delete and firmware statements against a simulated receiver and checks
// the files it holds on disk, the log and InstallFailed. SetUp attaches the receiver, opens a USB
// connection and then notes the length of the log, so that Steps() can leave out the lines of the
// opening. Tests of demonstration mode close that connection and open another, changing ConnMode
// along with it. InstallFailed starts as false and is read after the statements, so the order of
// succeeding and failing calls within a test matters.
class ReceiverStatementsTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    plat::SetClockSpeed(100);
    MsgTime = 0.01;
    InstallFailed = false;
    WorkDir = plat::ToWindows(dir.path()) + "\\";
    // The receiver is attached first, so that there is one to find when the connection opens.
    Pvr.Attach({"winusb"});
    ConnMode = cmUSB;
    Connected = Ruzor->OpenRuzorConnection(cmUSB, false, {}, {}, {}, 0, dll_Automatic, 0);
    // A failure here skips the test's body, but TearDown still runs.
    ASSERT_TRUE(Connected);
    mark = LogLines().size();
  }
  void TearDown() override {
    // The wrapper is a child of the window, so its connection is closed before the base class
    // takes its turn.
    Ruzor->CloseRuzorConnection();
    WindowTest::TearDown();
  }
  // The installer's own lines since the connection opened: they quote
  // their paths, the wrapper's do not.
  QStringList Steps() const { return LogLines().mid(mark).filter("\""); }

  testsupport::SimulatedPvr Pvr;
  QTemporaryDir dir;
  qsizetype mark = 0;
};

TEST_F(ReceiverStatementsTest, MakeAndRemoveAReceiverFolder) {
  form->DoMkDir("\\ProgramFiles\\Tools\\");
  EXPECT_TRUE(QFileInfo(Pvr.OnDisk("\\ProgramFiles\\Tools")).isDir());
  form->DoMkDir("\\ProgramFiles\\Tools\\");
  form->DoRmDir("\\ProgramFiles\\Tools\\");
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles\\Tools")));
  form->DoRmDir("\\ProgramFiles\\Tools\\");
  // The parent folder does not exist, which is an error. Making a folder that is there, or
  // removing one that is gone, is only logged.
  form->DoMkDir("\\NoSuch\\Tools");
  EXPECT_TRUE(InstallFailed);
  // Making a folder logs its path without the final backslash, deleting logs it as given. Both put
  // "#:" before a path that starts with a backslash.
  EXPECT_EQ(Steps(), QStringList({"\t\t\tMaking directory \"#:\\ProgramFiles\\Tools\"",
                                  "\t\t\tSuccessfully made directory \"#:\\ProgramFiles\\Tools\"",
                                  "\t\t\tDirectory \"#:\\ProgramFiles\\Tools\" already exists",
                                  "\t\t\tDeleting directory \"#:\\ProgramFiles\\Tools\\\"",
                                  "\t\t\tSuccessfully deleted directory \"#:\\ProgramFiles\\Tools\\\"",
                                  "\t\t\tDirectory \"#:\\ProgramFiles\\Tools\\\" already deleted",
                                  "\t\t\tMaking directory \"#:\\NoSuch\\Tools\"",
                                  "\tError: Failed to make directory \"#:\\NoSuch\\Tools\""}));
}

TEST_F(ReceiverStatementsTest, FileAndFolderTestsOnTheReceiver) {
  Pvr.PutFile("\\ProgramFiles\\x.dat", "x");
  struct Case {
    const char *path;  // as the interpreter hands it on
    bool found;
  } cases[] = {
      {"\\ProgramFiles\\x.dat", true},
      {"#:\\ProgramFiles\\x.dat", true},
      {"#:\\ProgramFiles\\*.dat", false},
      {"#:\\ProgramFiles\\x.da?", false},
      {"\\ProgramFiles\\", true},
      {"\\ProgramFiles\\x.dat\\", false},
      {"Source\\", false},  // no bare name: the receiver folder "#:Source\"
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(form->CheckPathExists(c.path, ""), c.found);
  }
  // "#:" is put in front as it is, with no backslash added between it and the name.
  EXPECT_TRUE(LogLines().contains("\t\t\tChecking to see if \"#:Source\\\" exists"));

  // In demonstration mode the wrapper answers every receiver test with No.
  Ruzor->CloseRuzorConnection();
  ASSERT_TRUE(Ruzor->OpenRuzorConnection(cmDemo, false, {}, {}, {}, 0, dll_Automatic, 0));
  ConnMode = cmDemo;
  // x.dat is still on the simulated receiver, so the No comes from the mode and not from a missing
  // file.
  EXPECT_FALSE(form->CheckPathExists("\\ProgramFiles\\x.dat", ""));
  EXPECT_FALSE(form->CheckPathExists("\\ProgramFiles\\", ""));
}

TEST_F(ReceiverStatementsTest, CopyResolvesItsPathsAndKeepsWhatIsThereWhenAsked) {
  testsupport::WriteFile(dir.filePath("Source/a.dat"), "new a");
  testsupport::WriteFile(dir.filePath("Source/b.dat"), "new b");
  Pvr.PutFile("\\ProgramFiles\\b.dat", "user's b");
  // A bare source name is taken from Source under the working folder. a.dat is not on the receiver
  // yet, so :NoOverwrite does not stop this copy.
  form->DoCopyFile("a.dat to \\ProgramFiles\\ :NoOverwrite :NoWildcardWarning");
  // Matches a.dat and b.dat, both on the receiver by now. Keeping them does not count as a
  // failure, and b.dat still reads "user's b".
  form->DoCopyFile("*.dat to \\ProgramFiles\\ :NoOverwrite");
  EXPECT_FALSE(InstallFailed);
  EXPECT_EQ(testsupport::ReadFile(Pvr.OnDisk("\\ProgramFiles\\a.dat")), "new a");
  EXPECT_EQ(testsupport::ReadFile(Pvr.OnDisk("\\ProgramFiles\\b.dat")), "user's b");

  form->DoCopyFile("missing.dat to \\ProgramFiles\\");
  EXPECT_TRUE(InstallFailed);
}

TEST_F(ReceiverStatementsTest, DeleteReceiverFilesOneOrByWildcard) {
  Pvr.PutFile("\\ProgramFiles\\old.dat", "o");
  Pvr.PutFile("\\ProgramFiles\\a.tmp", "a");
  Pvr.PutFile("\\ProgramFiles\\b.tmp", "b");
  form->DoDeleteFile("\\ProgramFiles\\old.dat");
  form->DoDeleteFile("\\ProgramFiles\\*.tmp :NoWildcardWarning");
  form->DoDeleteFile("\\ProgramFiles\\*.none :NoWildcardWarning");  // no match, no warning
  EXPECT_FALSE(InstallFailed);
  for (const char *name : {"old.dat", "a.tmp", "b.tmp"})
    EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk(QString("\\ProgramFiles\\") + name))) << name;
  // The file went in the first delete. A named file that is missing fails the install, unlike a
  // wildcard without a match.
  form->DoDeleteFile("\\ProgramFiles\\old.dat");
  EXPECT_TRUE(InstallFailed);
  // One line for each file removed: old.dat, a.tmp and b.tmp. The error line says "delete", so the
  // filter passes over it.
  EXPECT_EQ(Steps().filter("deleted").size(), 3);
  EXPECT_TRUE(Steps().contains("\tError: Failed to delete \"#:\\ProgramFiles\\old.dat\""));
}

TEST_F(ReceiverStatementsTest, FirmwareFileMustExistAndEndInTfd) {
  testsupport::WriteFile(dir.filePath("Source/fw.tfd"), "firmware");
  // This file and the .bak one exist, so their refusal below can only come from the ending, which
  // must be "tfd" in small letters.
  testsupport::WriteFile(dir.filePath("Source/fw.TFD"), "firmware");
  testsupport::WriteFile(dir.filePath("Source/fw.tfd.bak"), "firmware");
  Ruzor->CloseRuzorConnection();
  ASSERT_TRUE(Ruzor->OpenRuzorConnection(cmDemo, false, {}, {}, {}, 0, dll_Automatic, 0));
  ConnMode = cmDemo;
  for (const char *arg : {"fw.TFD", "fw.tfd.bak", "missing.tfd", "\\ProgramFiles\\fw.tfd"}) {
    SCOPED_TRACE(arg);
    InstallFailed = false;
    const qsizetype before = LogLines().size();
    form->DoLoadFw(arg);
    EXPECT_TRUE(InstallFailed);
    // The error is the only line added, so a refused file gets no further than the check.
    EXPECT_EQ(LogLines().mid(before), QStringList({"\tError: Invalid/Missing firmware file"}));
  }
  // A valid file: loading it (simulated here) leaves the flag as it was.
  for (bool failedBefore : {false, true}) {
    // Both starting values are needed to show that a success neither sets the flag nor clears it.
    InstallFailed = failedBefore;
    form->DoLoadFw("fw.tfd");
    EXPECT_EQ(InstallFailed, failedBefore);
    form->DoLoadFw(WorkDir + "Source\\fw.tfd");
    EXPECT_EQ(InstallFailed, failedBefore);
  }
}

TEST_F(ReceiverStatementsTest, CopyRefusedByTheGuardCopiesNothing) {
  const QString home = dir.filePath("home");
  // The target folder and the source file both exist, so without the guard the copy could succeed
  // and the missing x.dat would mean nothing.
  QDir().mkpath(home + "/Windows");
  plat::MapDrive('C', home);
  Pvr.PutFile("\\ProgramFiles\\x.dat", "x");
  form->DoCopyFile("#:\\ProgramFiles\\x.dat to C:\\Windows\\x.dat");
  // Taken back before the checks so that the mapping does not outlast the test; the file check
  // below uses the real path and does not need it.
  plat::MapDrive('C', QString());
  EXPECT_TRUE(InstallFailed);
  EXPECT_FALSE(QFileInfo::exists(home + "/Windows/x.dat"));
  EXPECT_TRUE(LogLines().contains("\tError: Attempting illegal write to C: drive (C:\\Windows\\x.dat)"));
}

} // namespace
