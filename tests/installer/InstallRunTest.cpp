// Whole installations that need no Ruzor: scripts without a "#:" line, a
// failing pre-start part, a missing script, the choice of the first script,
// the keys and the close question during a run. Each run's log file is
// checked for its steps.
#include "InstallFixture.h"

#include "TestSupport.h"

#include "EventLoop.h"
#include "Halt.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

TEST_F(InstallTest, ScriptWithoutReceiverLinesRunsWholeBeforeTheStartClick) {
  AddSplash();
  // The last script line contains "#:" but begins with "##". The checks below expect no connection
  // attempt, so such a line must not count as naming the receiver.
  WriteScript("MsgTime: 0.05\r\n"
              "ShowMessage: Preparing\r\n"
              "MkDir: Made\r\n"
              "## no line names the Ruzor, not even this #: one\r\n");
  // Looking for the folder after the run could not tell whether it was made before or after the
  // click, so the state is captured while the Start label is showing.
  bool madeBeforeStart = false;
  At([] { return InstallStarted && !PreStartPass && Visible(MainForm->StartLabel); },
     [&] { madeBeforeStart = QFileInfo(PackageDir() + "/Made").isDir(); });
  ASSERT_TRUE(RunInstallation());
  EXPECT_TRUE(madeBeforeStart);
  EXPECT_EQ(StartClicks, 1);
  EXPECT_EQ(SettingsScreens, 0);
  EXPECT_FALSE(InstallFailed);
  EXPECT_EQ(ResultText(), "All went well");
  EXPECT_FALSE(LogHas("Trying to establish communication with Ruzor"));
  // The elements must share one type for the braced list to be deduced, hence the QString around
  // the plain literals.
  for (const QString &step : {QString("Preparing"),
                              "Making directory \"" + PackageWinDir() + "Made\"",
                              "Successfully made directory \"" + PackageWinDir() + "Made\"",
                              QString("Completed satisfactorily")})
    EXPECT_TRUE(LogHas(step)) << step.toStdString();
  // Index 1 is the second line of the log: the finish stamp stands near the top, not after the
  // steps.
  EXPECT_TRUE(LogFile()[1].startsWith("Finished @ "));
  EXPECT_TRUE(QFileInfo::exists(PackageDir() + "/../prog/Quorvale.ini"));
}

// The splash gives the run a Start click it could wait for, so zero clicks shows that the failure
// skipped the wait. The MkDir behind the error message shows that no later statement runs.
TEST_F(InstallTest, FailureWithoutReceiverLinesEndsAtOnce) {
  AddSplash();
  WriteScript("MsgTime: 0.05\r\nShowErrorMessage: This package is broken\r\nMkDir: Never\r\n");
  ASSERT_TRUE(RunInstallation());
  EXPECT_EQ(StartClicks, 0);  // the Start click is not awaited
  EXPECT_EQ(ResultText(), "Something failed");
  EXPECT_TRUE(LogHas("This package is broken"));
  EXPECT_FALSE(LogHas("Sorry - not completed satisfactorily"));  // no result line
  EXPECT_FALSE(QFileInfo::exists(PackageDir() + "/Never"));
}

// Differs from the test above by the "#:" line after the failing statement. That line is never
// reached, yet its presence is enough for the Start click to be awaited before the failure ends
// the run.
TEST_F(InstallTest, FailingPreStartPartEndsAfterTheStartClickWithoutConnecting) {
  AddSplash();
  WriteScript("MsgTime: 0.05\r\n"
              "ShowErrorMessage: Not for this Ruzor\r\n"
              "MkDir: #:\\ProgramFiles\\Tools\r\n");
  ASSERT_TRUE(RunInstallation());
  EXPECT_EQ(StartClicks, 1);
  EXPECT_EQ(SettingsScreens, 0);
  EXPECT_FALSE(Connected);
  EXPECT_EQ(ResultText(), "Something failed");
  EXPECT_TRUE(LogHas("Not for this Ruzor"));
  EXPECT_FALSE(LogHas("Trying to establish communication with Ruzor"));
  EXPECT_FALSE(LogHas("Sorry - not completed satisfactorily"));
}

// No script is written at all, so the package folder has no Installer.cfg to fall back on.
TEST_F(InstallTest, MissingScriptFails) {
  ASSERT_TRUE(RunInstallation());
  EXPECT_TRUE(InstallFailed);
  EXPECT_EQ(ResultText(), "Something failed");
  EXPECT_TRUE(LogHas("Configuration file not found"));
}

// A package that tries the ways out of the places a script may write to:
// a drive the view does not map, a wildcard set through a link, a log
// folder and a title that lead out. Only what lands in an allowed place is
// written (an allowed place that is a link among them); the log is saved
// in the package folder under one name and says why.
TEST_F(InstallTest, WritesLandOnlyInTheAllowedPlaces) {
  // This temporary folder plays drive C:, which keeps the real home folder out of the test and
  // lets its whole content be compared afterwards.
  QTemporaryDir home;
  const QString h = home.path();
  for (const char *sub : {"Temp", "Schreibtisch"})
    QDir().mkpath(h + "/" + sub);
  ASSERT_TRUE(QFile::link(h, h + "/Temp/lnk"));
  ASSERT_TRUE(QFile::link(h + "/Schreibtisch", h + "/Desktop"));
  // A guard object, because a failed ASSERT returns early and the mapping must still go back to
  // the home folder. It is declared after `home`, so it is destroyed first and the drive is mapped
  // away before the folder is deleted.
  struct DriveC {
    explicit DriveC(const QString &root) { plat::MapDrive('C', root); }
    ~DriveC() { plat::MapDrive('C', QDir::homePath()); }
  } driveC(h);
  // The parent of the package folder, which also holds the program folder. "out" exists
  // beforehand, so the copy through 1:\..\.. cannot fail merely for want of a target folder.
  const QString beside = PackageDir() + "/..";
  QDir().mkpath(beside + "/out");
  // Each file contains its own name, so a copy that lands somewhere can be recognised by its
  // content.
  for (const char *name : {"x.txt", "a1.txt", "b1.txt"})
    WritePackageFile(name, name);
  // With a wildcard source, the text after the last backslash goes in front of each matched name:
  // b*.txt to C:\Temp\. gives C:\Temp\.b1.txt, and a*.txt to C:\Temp\lnk\. gives .a1.txt. The
  // checks below rely on these dotted names.
  WriteScript("MsgTime: 0.05\r\n"
              "SaveLog to: C:\\\r\n"
              "Title: ..\\W2\r\n"
              "CopyFile: x.txt to 1:\\..\\..\\out\\x.txt\r\n"
              "CopyFile: a*.txt to C:\\Temp\\lnk\\.\r\n"
              "CopyFile: b*.txt to C:\\Temp\\.\r\n"
              "CopyFile: x.txt to C:\\Desktop\\x.txt\r\n"
              "CopyFile: x.txt to C:\\evil.txt\r\n");
  ASSERT_TRUE(RunInstallation());
  EXPECT_TRUE(InstallFailed);
  // Whole listings are compared, not single names, so a stray file under an unexpected name fails
  // too. Here evil.txt, or .a1.txt arriving through the link, would show up.
  EXPECT_EQ(testsupport::Entries(h), QStringList({"Desktop", "Schreibtisch", "Temp"}));
  EXPECT_EQ(testsupport::Entries(h + "/Temp"), QStringList({".b1.txt", "lnk"}));
  EXPECT_EQ(testsupport::ReadFile(h + "/Schreibtisch/x.txt"), "x.txt");
  EXPECT_EQ(testsupport::Entries(beside), QStringList({"out", "pkg", "prog"}));
  EXPECT_EQ(testsupport::Entries(beside + "/out"), QStringList());
  EXPECT_EQ(testsupport::Entries(beside + "/prog"), QStringList({"Quorvale.ini"}));

  // The file is opened by name because the title shapes it: the backslash in ..\W2 becomes an
  // underscore, giving .._W2_log.txt, a plain name that cannot climb out of the folder.
  const QStringList log =
      QString::fromUtf8(testsupport::ReadFile(PackageDir() + "/.._W2_log.txt")).split("\r\n");
  // These are compared with their leading tabs, unlike LogHas, and each must occur exactly once.
  for (const QString &line :
       {"\t\t\tLog file cannot be saved as \"C:\\.._W2_log.txt\", outside the places the installer may write "
        "to on drive C:; saved as \"" + PackageWinDir() + ".._W2_log.txt\" instead",
        QString("\tError: Failed to copy ") + PackageWinDir() + "x.txt to 1:\\..\\..\\out\\x.txt",
        QString("\tError: Attempting illegal write to C: drive (C:\\Temp\\lnk\\.a1.txt)"),
        QString("\tError: Attempting illegal write to C: drive (C:\\evil.txt)")})
    EXPECT_EQ(log.count(line), 1) << line.toStdString();
}

// The first argument names the first script when a file of that name is
// in the working folder.
struct FirstScriptCase {
  // Passed ahead of /TestDir=, so it is the first argument the program sees.
  const char *arg;
  // Message of the script that must run; the next field holds the message of the one that must
  // not.
  const char *shown;
  const char *notShown;
};

class FirstScriptTest : public InstallTest,
                        public ::testing::WithParamInterface<FirstScriptCase> {};

TEST_P(FirstScriptTest, FirstArgumentNamesTheScriptWhenItIsThere) {
  WriteScript("MsgTime: 0.05\r\nShowMessage: From Installer.cfg\r\n");
  WriteScript("MsgTime: 0.05\r\nShowMessage: From Other.cfg\r\n", "Other.cfg");
  SetArguments({GetParam().arg, "/TestDir=" + PackageDir()});
  ASSERT_TRUE(RunInstallation());
  EXPECT_TRUE(LogHas(GetParam().shown));
  EXPECT_FALSE(LogHas(GetParam().notShown));
}

// Other.cfg is in the package folder and is taken. Missing.cfg is written by no one, so the choice
// falls back to Installer.cfg without failing.
INSTANTIATE_TEST_SUITE_P(Arguments, FirstScriptTest,
                         ::testing::Values(FirstScriptCase{"Other.cfg", "From Other.cfg",
                                                           "From Installer.cfg"},
                                           FirstScriptCase{"Missing.cfg", "From Installer.cfg",
                                                           "From Other.cfg"}));

// The first script's "#:" line follows AllowExtraCfg and would need a connection. Once the further
// script replaces the rest, only its own lines count.
TEST_F(InstallTest, FurtherScriptTakesThePlaceOfTheRestAndDecidesTheConnection) {
  WriteScript("MsgTime: 0.05\r\n"
              "AllowExtraCfg\r\n"
              "MkDir: #:\\ProgramFiles\\FromTheFirst\r\n");
  WriteScript("MsgTime: 0.05\r\nShowMessage: From the further script\r\n", "Installer2.cfg");
  ASSERT_TRUE(RunInstallation());
  EXPECT_TRUE(LogHas("From the further script"));
  EXPECT_FALSE(LogHas("Trying to establish communication with Ruzor"));  // it names no "#:"
  EXPECT_FALSE(LogHas("Making directory \"#:\\ProgramFiles\\FromTheFirst\""));
  EXPECT_EQ(ResultText(), "All went well");
}

// The first script's remaining MkDir is no fallback: the run fails before it tries to connect.
TEST_F(InstallTest, AllowedFurtherScriptThatIsMissingFails) {
  WriteScript("MsgTime: 0.05\r\nAllowExtraCfg\r\nMkDir: #:\\ProgramFiles\\Tools\r\n");
  ASSERT_TRUE(RunInstallation());
  EXPECT_TRUE(LogHas("Error: Extra \".cfg\" files expected but not found"));
  EXPECT_FALSE(LogHas("Trying to establish communication with Ruzor"));
  EXPECT_EQ(ResultText(), "Something failed");
}

TEST_F(InstallTest, F2SwitchesTheDisplayAtTheNextStatementAndF1ShowsTheLog) {
  WriteScript("MsgTime: 0.05\r\n"
              "ShowMessage: First [2]\r\n"
              "ShowMessage: Second\r\n");
  // Starts as true so that the test fails if the action below never runs.
  bool switchedDuringTheStatement = true;
  bool logShown = false;
  // LastMainMsg lacks the bracketed part of the statement, hence plain "First". The second F1
  // closes the log view again, and DisplayProgress is read while the first statement is still in
  // progress: F2 has only made a request by then.
  At([] { return LastMainMsg == "First"; }, [&] {
    QTest::keyClick(Form.get(), Qt::Key_F2);
    QTest::keyClick(Form.get(), Qt::Key_F1);
    logShown = Form->LogMemo->isVisible();
    QTest::keyClick(Form.get(), Qt::Key_F1);
    switchedDuringTheStatement = DisplayProgress;
  });
  ASSERT_TRUE(RunInstallation());
  EXPECT_TRUE(logShown);
  EXPECT_FALSE(switchedDuringTheStatement);
  EXPECT_TRUE(DisplayProgress);
  const QStringList log = LogFile();
  const qsizetype f2 = log.indexOf("\t\tF2 key pressed");
  ASSERT_GE(f2, 0);
  // The main message comes again when the switch takes effect, before the
  // next statement.
  EXPECT_EQ(log.indexOf("First", f2), log.indexOf("\t\tLine 3:  ShowMessage: Second ") - 1);
}

TEST_F(InstallTest, CloseQuestionAnsweredNoLetsTheRunGoOn) {
  WriteScript("MsgTime: 0.05\r\n"
              "ShowMessage: Working [1]\r\n"
              "MkDir: Done\r\n");
  bool logSavedDuringTheRun = false;
  At([] { return LastMainMsg == "Working"; }, [&] {
    // QWidget::close() returns false when the window refuses to close, as it does here while the
    // question is open. The log is read before No is clicked, so it was saved by the close request
    // itself.
    EXPECT_FALSE(Form->close());
    logSavedDuringTheRun = !LogFile().isEmpty();
    QTest::mouseClick(Form->AYS_No, Qt::LeftButton);
  });
  ASSERT_TRUE(RunInstallation());
  EXPECT_TRUE(logSavedDuringTheRun);
  EXPECT_TRUE(Form->AYS->isHidden());
  EXPECT_TRUE(QFileInfo(PackageDir() + "/Done").isDir());
  EXPECT_TRUE(ExitCodes.isEmpty());
  EXPECT_TRUE(LogHas("Completed satisfactorily"));
}

TEST_F(InstallTest, CloseQuestionLeftOpenUntilTheEndThenYesEndsTheProcess) {
  WriteScript("MsgTime: 0.05\r\nShowMessage: Working [1]\r\n");
  // Nobody answers here, so the run finishes with the question still showing.
  At([] { return LastMainMsg == "Working"; }, [&] { Form->close(); });
  ASSERT_TRUE(RunInstallation());
  EXPECT_FALSE(Form->AYS->isHidden());  // the question stays across the end
  EXPECT_EQ(Http, nullptr);             // released by the wrap-up
  QTest::mouseClick(Form->AYS_Yes, Qt::LeftButton);
  // The fixture records the requested exit code and the test goes on. Yes asks for code 1 even
  // though the installation had already completed.
  EXPECT_EQ(ExitCodes, QList<int>({1}));
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Ruzor, nullptr);
  EXPECT_TRUE(LogHas("Completed satisfactorily"));
}

// The abort in the middle of a run really ends the process with exit code
// 1; the test looks at what the ended process left behind.
TEST_F(InstallTest, YesDuringTheRunEndsTheProcessWithExitCode1) {
  // In this style the child process starts the test program afresh and runs this test from its
  // top, so everything above EXPECT_EXIT happens in both processes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Parent and child each have their own temporary package folder. The parent finds the variable
  // empty, chooses its own "left" folder and publishes it; the child inherits the variable and
  // writes its log where the parent will look.
  const QByteArray shared = qgetenv("QUORVALE_TEST_ABORT_DIR");
  const QString folder = shared.isEmpty() ? PackageDir() + "/left" : QString::fromUtf8(shared);
  qputenv("QUORVALE_TEST_ABORT_DIR", folder.toUtf8());
  // Clearing the halt hook in the child lets Yes end the process for real. If the run survives
  // instead, std::exit(0) ends the child with a code that does not match the expected 1.
  EXPECT_EXIT(
      {
        plat::SetHaltHook({});
        WriteScript("MsgTime: 0.05\r\n"
                    "SaveLog to: " + plat::ToWindows(folder).toUtf8() + "\r\n"
                    "ShowMessage: Working [5]\r\n"
                    "MkDir: Never\r\n");
        QDir().mkpath(folder);
        At([] { return LastMainMsg == "Working"; }, [&] {
          Form->close();
          QTest::mouseClick(Form->AYS_Yes, Qt::LeftButton);
        });
        RunInstallation();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  // Left set, it would make a repeat of this test in the same process take the old folder for its
  // own.
  qunsetenv("QUORVALE_TEST_ABORT_DIR");
  const QString log = QString::fromUtf8(testsupport::ReadFile(folder + "/QUORVALE_log.txt"));
  EXPECT_TRUE(log.contains("\r\nWorking\r\n"));
  EXPECT_FALSE(log.contains("Never"));
}

TEST_F(InstallTest, ResetPutsEveryRunStateVariableBackButTheWindow) {
  // Sets as much run state as one script can without a receiver. Answers is empty, so the
  // condition gets Yes and the error message inside it is reached, which sets InstallFailed as
  // well.
  WriteScript("UseTestMode\r\nUseTurboMode\r\nAllowExtraCfg\r\nSelectFinalCleanUp:\r\n"
              "SuccessMsg: Fine\r\nSaveLog to: C:\\Logs\r\nMsgTime: 0.05\r\nDisplayProgress: On\r\n"
              "CleanMainDir:\r\nUserConditional: Go on?\r\nShowErrorMessage: Stop\r\nEndCondition:\r\n");
  ASSERT_TRUE(RunInstallation());
  // Without this check the test could pass on variables that had never left their initial values.
  ASSERT_TRUE(InstallFailed && TestMode && UseTurboMode && FinalCleanUp && DisplayProgress);
  ASSERT_FALSE(KeepFiles[1].isEmpty());
  TMainForm *const window = MainForm;
  TRuzorWrapper *const wrapper = Ruzor;

  ResetRunState();
  EXPECT_EQ(MainForm, window);
  EXPECT_EQ(Ruzor, wrapper);
  EXPECT_TRUE(FormCreated);
  // The arrays are used from index 1. The `i > Max... ||` guards stop the shorter ones from being
  // read past their last entry, and ASSERT ends the loop at the first leftover.
  for (int i = 1; i <= MaxStatements; ++i) {
    ASSERT_TRUE(Statements[i].isEmpty() && StatementLineNos[i] == 0) << i;
    ASSERT_TRUE(i > MaxScriptLines || ScriptLines[i].isEmpty()) << i;
    ASSERT_TRUE(i > MaxKeepFiles || KeepFiles[i].isEmpty()) << i;
  }
  // The values are copied here, after the reset. A new run-state flag is covered only once it is
  // added to this list; the same goes for the numbers and texts below.
  const bool flags[] = {NeedsRuzor, PreStartPass, PreStartDone, InstallFailed, CommsFailed,
                        Connected, TestMode, UseTurboMode, AllowExtraCfg, FinalCleanUp,
                        DisplayToggleRequested, InstallStarted, StartupDone, Aborting,
                        DisplayProgress, MsgTimeDone, NoConfigScreens, AwaitingContinue,
                        Answered, AnswerYes, CfgFileChosen};
  for (const bool flag : flags)
    EXPECT_FALSE(flag);
  const int numbers[] = {LineCount, ConnMode, FtpPort, ProgressTotal, SavedTop, SavedLeft,
                         SavedWidth, SavedHeight, CentreX, CentreY};
  for (const int n : numbers)
    EXPECT_EQ(n, 0);
  // An exact comparison is right for a value that is assigned, not computed; the script had set
  // 0.05.
  EXPECT_EQ(MsgTime, 0.0);
  const QString texts[] = {WorkDir, SuccessMsg, FailMsg, SuccessTxtFile, ErrorTxtFile,
                           ServerAddress, LastMainMsg, PrevProgressText, LogFolder};
  for (const QString &t : texts)
    EXPECT_TRUE(t.isEmpty()) << t.toStdString();
  EXPECT_TRUE(ExtraCfgNames.isEmpty());
}

} // namespace
