// Pieces of the run that work on their own: the working folder from the
// command line, the session's defaults, the F1 and F2 keys and the close
// question.
#include "WindowFixture.h"

#include "QV7_0_p.h"
#include "My_RuzorWrap.h"
#include "TestSupport.h"

#include "ErrorHandler.h"
#include "Halt.h"
#include "Paths.h"
#include "Timer.h"

#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks WorkingFolder as a plain function by table, then drives the real window with keys, clicks
// and close requests. In the closing tests a shown CloseButton stands for a run that has ended:
// without it close() is refused and the AYS panel asks, with it the window closes. The settings
// and the log go to a temporary folder, where the tests look for them. A hook collects exit codes,
// so that the test program carries on after an abort.
TEST(WorkingFolder, FromTheProgramOrTheTestDirArgument) {
  const QString exe = "Z:\\opt\\quorvale\\Quorvale";
  struct Case {
    const char *arg1;
    const char *arg2;
    const char *folder;
  } cases[] = {
      {"", "", "Z:\\opt\\quorvale\\"},
      {"Installer2.cfg", "", "Z:\\opt\\quorvale\\"},
      {"/TestDir=C:\\Other", "/TestDir=D:\\Pkg", "D:\\Pkg\\"},  // the second wins
      {"/TestDir=C:\\Other", "", "C:\\Other\\"},
      {"x/TestDir=D:\\Pkg", "", "=D:\\Pkg\\"},  // from the tenth character on
      {"/TestDir=D:\\Pkg\\", "", "D:\\Pkg\\"},
      {"/TestDir=D:/Pkg/", "", "D:/Pkg/\\"},  // a final "/" does not count
      {"/TestDir=/home/me/pkg", "", "Z:\\home\\me\\pkg\\"},
      {"/TestDir=", "", "Z:\\opt\\quorvale\\"},  // no folder named
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.arg1) + " | " + c.arg2);
    EXPECT_EQ(WorkingFolder(exe, c.arg1, c.arg2), c.folder);
  }
  // "C:\" already ends in a backslash and comes back unchanged. "Q:x" has no backslash to cut at,
  // so its three characters stay and one is added.
  EXPECT_EQ(WorkingFolder("C:\\", "", ""), "C:\\");
  EXPECT_EQ(WorkingFolder("Q:x", "", ""), "Q:x\\");  // never shorter than three characters
}

class RunPartsTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    MsgTime = 0.01;
    LogFolder = plat::ToWindows(dir.path()) + "\\";
    SetSettingsFolder(LogFolder);
    StartupDone = true;
    // An abort leaves this set, and an abort under way is not repeated, so each test has to start
    // with it false.
    Aborting = false;
    plat::SetHaltHook([this](int code) { exitCodes << code; });
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture, so it must go before the fixture does.
    plat::SetHaltHook({});
    SetSettingsFolder(QString());
    SetParams({});
    WindowTest::TearDown();
  }
  QList<int> exitCodes;
  QTemporaryDir dir;
};

TEST_F(RunPartsTest, SessionDefaults) {
  // The log folder expected below is the folder part of this program path.
  SetParams({"Z:\\opt\\quorvale\\Quorvale"});
  // These globals get values other than the session's defaults, so that the checks below show
  // which ones InitSession sets and which it leaves alone.
  InstallFailed = true;
  UseTurboMode = true;
  FinalCleanUp = true;
  CommsFailed = true;
  ConnMode = 0;
  TestMode = true;
  Connected = true;
  AllowExtraCfg = true;
  NoConfigScreens = true;
  MsgTime = 0.5;
  DisplayProgress = true;
  // Stands for a message still being held; InitSession must stop the timer and set MsgTimeDone.
  form->ShowMessageTimer->SetEnabled(true);
  InitSession();
  EXPECT_EQ(ConnMode, 1);
  EXPECT_EQ(SuccessMsg, "Completed satisfactorily");
  EXPECT_EQ(FailMsg, "Sorry - not completed satisfactorily");
  EXPECT_EQ(LogFolder, "Z:\\opt\\quorvale\\");
  EXPECT_EQ(SuccessTxtFile, "Install Success.txt");
  EXPECT_EQ(ErrorTxtFile, "Install Error.txt");
  EXPECT_FALSE(AllowExtraCfg || NoConfigScreens || DisplayProgress || Connected || TestMode);
  EXPECT_TRUE(MsgTimeDone);
  EXPECT_FALSE(form->ShowMessageTimer->Enabled());
  EXPECT_EQ(MsgTime, 2.0);
  // Left as they were.
  EXPECT_TRUE(InstallFailed && UseTurboMode && FinalCleanUp && CommsFailed);
}

// Leaving the log view shows again what showed before it, and what the run
// showed meanwhile; a control that was hidden stays hidden, so the dead
// Continue button never comes back over the Close button at the run's end.
TEST_F(RunPartsTest, F1SwitchesTheLogViewAndBackToWhatShowedBefore) {
  form->ContinueButton->hide();
  form->HelpPanel->hide();
  form->ModeLabel->hide();
  form->ProgressPanel->show();
  form->InstProgressBarPanel->show();
  QWidget *six[] = {form->Title, form->ModeLabel, form->ProgressPanel,
                    form->HelpPanel, form->ContinueButton, form->InstProgressBarPanel};
  std::vector<bool> before;
  for (QWidget *w : six)
    before.push_back(!w->isHidden());
  for (const bool helpShownMeanwhile : {false, true}) {
    SCOPED_TRACE(helpShownMeanwhile);
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_FALSE(form->LogMemo->isHidden());
    EXPECT_FALSE(form->LogInstr->isHidden());
    for (QWidget *w : six)
      EXPECT_TRUE(w->isHidden());
    if (helpShownMeanwhile)
      form->HelpPanel->show();  // as a message of the run would
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_TRUE(form->LogMemo->isHidden());
    EXPECT_TRUE(form->LogInstr->isHidden());
    for (std::size_t i = 0; i < std::size(six); ++i)
      EXPECT_EQ(!six[i]->isHidden(), before[i] || (helpShownMeanwhile && six[i] == form->HelpPanel))
          << six[i]->objectName().toStdString();
  }
  EXPECT_TRUE(form->ContinueButton->isHidden());
  EXPECT_EQ(LogLines().mid(2), QStringList(4, "\t\tF1 key pressed"));
}

TEST_F(RunPartsTest, F2AsksForTheDisplaySwitchAndAPaneHandsItsKeysOn) {
  DisplayToggleRequested = false;
  form->ProgressPanel->show();
  form->ProgressLabel1->show();
  // The key goes to the pane and not to the form, so the flag below shows that the pane passes it
  // on.
  form->ProgressLabel1->setFocus();
  QTest::keyClick(form->ProgressLabel1, Qt::Key_F2);
  EXPECT_TRUE(DisplayToggleRequested);
  EXPECT_FALSE(DisplayProgress);  // the switch waits for the next statement
  EXPECT_EQ(form->HelpLabel->Text(),
            "\r\nF2 key press recognised - will be implemented on completion of current action");
  // A key without a meaning must add no log line.
  QTest::keyClick(form.get(), Qt::Key_A);
  EXPECT_EQ(LogLines().mid(2), QStringList({"\t\tF2 key pressed"}));
}

TEST_F(RunPartsTest, CloseRequestAsksWhileTheRunGoesOnAndSavesTheLog) {
  // The log is named after the title's caption, "QUORVALE" here, with "_log.txt" added.
  const QString log = dir.filePath("QUORVALE_log.txt");
  // The close is refused, yet the log is saved already at this point.
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->AYS->isHidden());
  EXPECT_EQ(form->AYS->x(), (form->Width() - form->AYS->width()) / 2);
  EXPECT_EQ(form->AYS->y(), (form->Height() - form->AYS->height()) / 2);
  EXPECT_TRUE(QFile::exists(log));

  QTest::mouseClick(form->AYS_No, Qt::LeftButton);
  EXPECT_TRUE(form->AYS->isHidden());

  // With the first log gone, finding one later proves that the real close saved it again.
  QFile::remove(log);
  form->CloseButton->show();
  QTest::mouseClick(form->CloseButton, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(QFile::exists(log));
}

TEST_F(RunPartsTest, ALogThatCannotBeSavedIsShownAndTheCloseGoesOn) {
  QStringList boxes;
  // The sink collects the boxes' texts so that they can be counted and compared.
  plat::SetMessageBoxSink([&](const QString &text) { boxes << text; });
  LogFolder = "Q:\\nowhere\\";
  form->CloseButton->show();
  EXPECT_TRUE(form->close());
  plat::SetMessageBoxSink({});
  ASSERT_EQ(boxes.size(), 2);  // the close query's save and the window's close's
  for (const QString &box : boxes)
    EXPECT_TRUE(box.startsWith("Cannot create file \"Q:\\nowhere\\QUORVALE_log.txt\"."));
}

TEST_F(RunPartsTest, AbortDuringTheRunReleasesEverythingAndEndsWithCode1) {
  const QString log = dir.filePath("QUORVALE_log.txt");
  // CloseButton is not shown, so the run counts as going on and the refused close brings up the
  // question.
  EXPECT_FALSE(form->close());
  QFile::remove(log);
  QTest::mouseClick(form->AYS_Yes, Qt::LeftButton);
  EXPECT_EQ(exitCodes, QList<int>({1}));
  EXPECT_TRUE(Aborting);
  // The globals and the form's pointers must be cleared as well as the objects released, because
  // the window lives on after the abort and would otherwise hold dangling pointers.
  EXPECT_EQ(Ruzor, nullptr);
  EXPECT_EQ(Http, nullptr);
  EXPECT_EQ(form->Memo, nullptr);
  EXPECT_EQ(form->ProgressLabel1, nullptr);
  EXPECT_EQ(form->HelpLabel, nullptr);
  // Searches the window's children, so a pane that none of the pointers above reaches would be
  // found too.
  EXPECT_EQ(form->findChildren<TRichEditWithLinks *>().size(), 0);
  // The close it asked for was refused: the question shows again and the
  // log was saved once more.
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->AYS->isHidden());
  EXPECT_TRUE(QFile::exists(log));

  // The question is still on show, so the click does arrive; a second code would appear in the
  // list if it started another abort.
  QTest::mouseClick(form->AYS_Yes, Qt::LeftButton);  // an abort under way is not repeated
  EXPECT_EQ(exitCodes, QList<int>({1}));
}

TEST_F(RunPartsTest, AbortOnceTheRunHasEndedClosesTheWindow) {
  form->CloseButton->show();
  // No close was refused here, so the test shows the question itself.
  form->AYS->show();
  QTest::mouseClick(form->AYS_Yes, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(exitCodes, QList<int>({1}));
  EXPECT_TRUE(QFile::exists(dir.filePath("Quorvale.ini")));  // the window's close wrote it
}

TEST_F(RunPartsTest, ClosingTheWindowWritesSettingsAndLogAndReleasesTheWrapperOnce) {
  // A QPointer turns null when its object is deleted, so it shows that the wrapper was destroyed
  // and not merely that the global was cleared.
  QPointer<QObject> wrapper = Ruzor;
  form->CloseButton->show();
  QTest::mouseClick(form->CloseButton, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Ruzor, nullptr);
  EXPECT_TRUE(wrapper.isNull());
  EXPECT_NE(Http, nullptr);  // stopped, and released with the window
  EXPECT_TRUE(QFile::exists(dir.filePath("Quorvale.ini")));
  EXPECT_TRUE(QFile::exists(dir.filePath("QUORVALE_log.txt")));
  // An ordinary close goes through without a halt, unlike the abort above.
  EXPECT_TRUE(exitCodes.isEmpty());
}

TEST_F(RunPartsTest, TheWrapperReportsThroughTheWindow) {
  ASSERT_NE(Ruzor, nullptr);
  EXPECT_EQ(Ruzor->parent(), form.get());
  EXPECT_EQ(Ruzor->ProgressReportFilter(), 5);
  EXPECT_EQ(Ruzor->LogMemo(), form->LogMemo);
  EXPECT_TRUE(Ruzor->FExistingIsNotError);
  form->ProgressPanel->show();
  form->ProgressLabel1->show();
  DisplayProgress = true;
  // This main message becomes the heading of the next progress text, which reads "Copying:" with
  // the report below it.
  ReportMsg(1, "Copying");
  Ruzor->ReportProgress(3, "Copying x.dat");
  EXPECT_EQ(form->ProgressLabel1->Text(), "Copying:\r\n\tCopying x.dat");
  Ruzor->ReportProgress(5, "debugging");
  EXPECT_EQ(ProgressTotal, 5);  // level 5 moves no bar and shows nothing
  Ruzor->ShowHelp("Copy 40% complete");
  EXPECT_EQ(form->HelpLabel->Text(), "\r\nCopy 40% complete");
  // The log indents by one tab less than the level: level 1 has none, level 3 has two and level 5
  // has four. The help text is not logged.
  EXPECT_EQ(LogLines().mid(2), QStringList({"Copying", "\t\tCopying x.dat", "\t\t\t\tdebugging"}));
}

} // namespace
