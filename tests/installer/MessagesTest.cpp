// Levelled messages and their display hold, help texts, the wrapper's
// messages, the cycling bar and the log file.
#include "WindowFixture.h"

#include "TestSupport.h"

#include "ErrorHandler.h"
#include "FileSys.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

namespace {

QString PaneText() { return MainForm->ProgressLabel1->Text(); }

// The half cases separate half-to-even from plain rounding: 0.0625 s is 62.5 ms and with the 50 ms
// gives 112, while 0.1875 s is 187.5 ms and gives 238. In the overflow case 4294967.246 s plus 50
// ms is exactly 2^32 ms.
TEST_F(WindowTest, HoldIntervalIsTheTimePlus50MsRoundedHalfToEven) {
  struct Case {
    double seconds;
    unsigned interval;
  } cases[] = {{2.0, 2050},         {5.0, 5050},
               {0.0625, 112},       {0.1875, 238},
               {0.0004, 50},
               // Beyond what the timer counts the hold is the longest it
               // counts; cut to 32 bits this one would be 0 and never end.
               {4294967.246, 2147483647u}, {3000000.0, 2147483647u}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    // Starts with no hold pending, so the false read below can only come from this call.
    MsgTimeDone = true;
    ShowProgressText("held", true, c.seconds);
    EXPECT_FALSE(MsgTimeDone);
    EXPECT_EQ(form->ShowMessageTimer->Interval(), c.interval);
    EXPECT_TRUE(form->ShowMessageTimer->Enabled());
  }
}

TEST_F(WindowTest, NextMessageWaitsForTheHoldOfTheOneOnDisplay) {
  struct Case {
    int firstLevel;
    // Milliseconds the first message must stay up: 2 s for a main step or 5 s for level 2, each
    // plus the 50 ms.
    std::uint32_t hold;
  } cases[] = {{1, 2050}, {2, 5050}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.firstLevel);
    MsgTimeDone = true;
    const std::uint32_t before = plat::GetTickCount();
    ReportMsg(c.firstLevel, "first");
    EXPECT_EQ(PaneText(), "first");
    ReportMsg(1, "second");
    // Covers both calls. The first message shows at once, so nearly all of this time is the second
    // call blocking until the first one's hold is over. The 3000 ms allowed above it is slack for
    // a slow machine.
    const std::uint32_t shownAfter = plat::GetTickCount() - before;
    EXPECT_EQ(PaneText(), "second");
    EXPECT_EQ(PrevProgressText, "first");
    EXPECT_GE(shownAfter, c.hold);
    EXPECT_LT(shownAfter, c.hold + 3000);
  }
}

// With a zero time a level 1 message still reaches the log and LastMainMsg, but the pane keeps its
// old text. A level 2 message is shown regardless.
TEST_F(WindowTest, ZeroMessageTimeLogsWithoutShowingAndEndsTheHold) {
  ReportMsg(1, "on display");
  MsgTime = 0;
  const std::uint32_t before = plat::GetTickCount();
  ReportMsg(1, "not shown");
  EXPECT_TRUE(MsgTimeDone);
  EXPECT_EQ(PaneText(), "on display");
  EXPECT_EQ(LastMainMsg, "not shown");
  ReportMsg(2, "Error: shown at once");
  // Less than the 2050 ms hold of "on display", so neither call waited for it to run out.
  EXPECT_LT(plat::GetTickCount() - before, 2000u);
  EXPECT_EQ(PaneText(), "Error: shown at once");
  // The log begins with two heading lines, which mid(2) skips here and in the other tests.
  EXPECT_EQ(LogLines().mid(2), QStringList({"on display", "not shown", "\tError: shown at once"}));
}

TEST_F(WindowTest, DetailShowsUnderTheMainStepOnlyWithTheProgressDisplay) {
  ReportMsg(1, "Main step");
  const std::uint32_t before = plat::GetTickCount();
  ReportMsg(3, "hidden detail");
  EXPECT_LT(plat::GetTickCount() - before, 2050u);  // no wait for the hold
  EXPECT_EQ(PaneText(), "Main step");

  MsgTime = 0.01;
  DisplayProgress = true;
  // The main step is repeated as a heading with a colon, and the detail follows on an indented
  // line of its own.
  ReportMsg(3, "shown detail");
  EXPECT_EQ(PaneText(), "Main step:\r\n   shown detail");
  EXPECT_EQ(form->ProgressLabel1->Alignment(), Qt::AlignLeft);
  ReportMsg(4, "log only");
  // A level above 5 is dropped by ReportMsg: it appears neither in the pane nor in the log.
  ReportMsg(7, "nothing at all");
  EXPECT_EQ(LogLines().mid(2),
            QStringList({"Main step", "\t\thidden detail", "\t\tshown detail", "\t\t\tlog only"}));
}

// LogLine itself filters nothing. Levels 1 to 5 get one tab fewer than their number, and a level
// outside that range is written without indent.
TEST_F(WindowTest, LogLineIndentsByLevel) {
  const struct {
    int level;
    const char *line;
  } cases[] = {{1, "t"}, {2, "\tt"}, {3, "\t\tt"}, {4, "\t\t\tt"}, {5, "\t\t\t\tt"}, {0, "t"}, {9, "t"}};
  for (const auto &c : cases)
    LogLine(c.level, "t");
  QStringList expected;
  for (const auto &c : cases)
    expected << c.line;
  EXPECT_EQ(LogLines().mid(2), expected);
}

TEST_F(WindowTest, WrapperMessagesByTheirLevelDigit) {
  MsgTime = 0.01;
  ReportMsg(1, "Main");
  DisplayProgress = true;
  // The cases build on each other: a message that is not shown must leave the pane as the case
  // before left it. Levels 1 to 4 move the bar by 5, level 4 without being shown; other digits, an
  // empty message and one without a level do nothing. The text is trimmed after its prefix is cut
  // off.
  struct Case {
    const char *message;
    const char *pane;  // what the progress pane shows afterwards
    int barStep;
  } cases[] = {
      {"3: Copying x.dat", "Main:\r\n\tCopying x.dat", 5},
      {"1:  Connection closed \t", "Connection closed", 5},
      {"4: a detail", "Connection closed", 5},
      {"5: debugging", "Connection closed", 0},
      {"0: zero", "Connection closed", 0},
      {"", "Connection closed", 0},
      {"x: not a level", "Connection closed", 0},
      {"2: Error: File copy exception failure", "Error: File copy exception failure", 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // ProgressTotal keeps growing from case to case, so only the difference belongs to this
    // message.
    const int before = ProgressTotal;
    form->RcdProgressMsg(c.message);
    EXPECT_EQ(PaneText(), c.pane);
    EXPECT_EQ(ProgressTotal - before, c.barStep);
  }
  // A level 1 message of the wrapper takes over the pane but not LastMainMsg, so later details
  // still stand under the installer's own step.
  EXPECT_EQ(LastMainMsg, "Main");
  EXPECT_EQ(LogLines().size(), 3);  // the wrapper logs its own messages
}

// The next message shown keeps the message on display as it was reported:
// a detail stands for the main step above it, not for the heading line.
TEST_F(WindowTest, PrevProgressTextIsTheMessageOnDisplayAsReported) {
  MsgTime = 0.01;
  DisplayProgress = true;
  // Order matters: the first case sets the main step that the later details fall back on. The
  // fifth shows that the wrapper's "Connection closed" did not replace it. Of a message with
  // several lines only the first is kept, so "Error: two\r\nlines" leaves "Error: two".
  struct Case {
    std::function<void()> show;
    const char *kept;
  } cases[] = {
      {[] { ReportMsg(1, "Copying files"); }, "Copying files"},
      {[] { ReportMsg(3, "Line 4: CopyFile: a.dat"); }, "Copying files"},
      {[&] { form->RcdProgressMsg("3: a.dat copied"); }, "Copying files"},
      {[&] { form->RcdProgressMsg("1: Connection closed"); }, "Connection closed"},
      {[] { ReportMsg(3, "under the main step"); }, "Copying files"},
      {[] { ReportMsg(2, "Error: two\r\nlines"); }, "Error: two"},
      {[] { ShowProgressText(QString(), false, 0.01); }, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kept);
    c.show();
    const QString shown = PaneText();
    // PrevProgressText is filled when a message is replaced, so another one has to be shown before
    // it can be checked.
    ShowProgressText("next", true, MsgTime);  // leaves the main step as it is
    EXPECT_EQ(PrevProgressText, c.kept) << "on display: " << shown.toStdString();
  }
}

// With the display off, a level 3 message still counts for the bar and sets the alignment, though
// the pane stays empty.
TEST_F(WindowTest, WrapperDetailAdvancesTheBarWithTheDisplayOff) {
  form->RcdProgressMsg("3: unseen");
  EXPECT_EQ(ProgressTotal, 5);
  EXPECT_EQ(form->ProgressLabel1->Alignment(), Qt::AlignLeft);
  EXPECT_EQ(PaneText(), "");
}

TEST_F(WindowTest, WrapperHelpShowsOnlyWithTheProgressDisplay) {
  form->RcdHelpMsg("Copy 40% complete");
  EXPECT_TRUE(form->HelpLabel->isHidden());
  DisplayProgress = true;
  form->RcdHelpMsg("Copy 40% complete");
  EXPECT_FALSE(form->HelpPanel->isHidden());
  EXPECT_EQ(form->HelpLabel->Text(), "\r\nCopy 40% complete");
}

TEST_F(WindowTest, HelpTextGoesAtTheNextMessageAndAnEmptyOneHidesThePane) {
  MsgTime = 0.01;
  ShowHelpText("Read http://example.com/help");
  EXPECT_FALSE(form->HelpPanel->isHidden());
  EXPECT_FALSE(form->HelpLabel->isHidden());
  int cpMin = 0, cpMax = 0;
  // Position 10 lies inside the address, which starts at 5. The range found must cover the whole
  // address, not just the part after that position.
  ASSERT_TRUE(form->HelpLabel->LinkRangeAt(10, cpMin, cpMax));
  EXPECT_EQ(form->HelpLabel->GetTextRange(cpMin, cpMax), "http://example.com/help");
  // Looking up the link must not leave its text selected.
  EXPECT_EQ(form->HelpLabel->SelLength(), 0);

  ReportMsg(1, "Next step");
  EXPECT_TRUE(form->HelpPanel->isHidden());

  ShowHelpText("again");
  ShowHelpText("");
  EXPECT_TRUE(form->HelpLabel->isHidden());
  // An empty text hides only the label; the panel around it stays, unlike after a new message,
  // which hides the panel.
  EXPECT_FALSE(form->HelpPanel->isHidden());
}

TEST_F(WindowTest, WhileTheSplashWaitsMessagesFillThePanesButShowNoPanel) {
  MsgTime = 0.01;
  form->StartLabel->show();
  ReportMsg(1, "Reading the script");
  ShowHelpText("Click Start");
  EXPECT_EQ(PaneText(), "Reading the script");
  EXPECT_TRUE(form->ProgressPanel->isHidden());
  EXPECT_TRUE(form->HelpPanel->isHidden());
  SavedLeft = form->Left();
  SavedTop = form->Top();
  SavedWidth = form->Width();
  SavedHeight = form->Height();
  form->ClickStart(form.get());
  EXPECT_FALSE(form->ProgressPanel->isHidden());
  // The text set behind the splash is still there, so the panel opens with the last message
  // already in it.
  EXPECT_EQ(PaneText(), "Reading the script");
}

TEST_F(WindowTest, BarCyclesAndHidesWhileAScreenIsUp) {
  QList<int> positions;
  for (int i = 0; i < 22; ++i) {
    form->UpdateProgress(5);
    positions << form->InstProgressBar1->value();
  }
  // Steps of 5 reach 100 at the 20th call, the 21st goes back to 0 rather than to 5, and the 22nd
  // starts the next round.
  EXPECT_EQ(positions.mid(19), QList<int>({100, 0, 5}));
  EXPECT_FALSE(form->InstProgressBarPanel->isHidden());

  // Each of these alone is enough to hide the bar. The panel follows at the next UpdateProgress,
  // which is why it is called after both show and hide.
  QWidget *screens[] = {form->ContinueButton, form->CfgSeln, form->StartLabel, form->LogMemo};
  for (QWidget *screen : screens) {
    SCOPED_TRACE(screen->metaObject()->className());
    screen->show();
    form->UpdateProgress(5);
    EXPECT_TRUE(form->InstProgressBarPanel->isHidden());
    screen->hide();
    form->UpdateProgress(5);
    EXPECT_FALSE(form->InstProgressBarPanel->isHidden());
  }
}

class LogFileTest : public WindowTest {
protected:
  QString Folder() const { return plat::ToWindows(dir.path()); }
  QStringList FileLines(const QString &name) const {
    const QByteArray bytes = testsupport::ReadFile(dir.filePath(name));
    // Every line, the last one too, ends in CRLF. The split therefore yields an empty last
    // element, which is removed below.
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    QStringList lines = QString::fromUtf8(bytes).split("\r\n");
    lines.removeLast();
    return lines;
  }
  QTemporaryDir dir;
};

TEST_F(LogFileTest, SaveWritesEveryLineWithTheTimeOfTheSave) {
  MsgTime = 0.01;
  ReportMsg(1, "Installing");
  ReportMsg(2, "Error: something");
  SaveLog(Folder());  // no final "\"
  const QStringList first = FileLines("QUORVALE_log.txt");
  ASSERT_EQ(first.size(), 4);
  EXPECT_EQ(first[0], "Log file for  QUORVALE");
  EXPECT_TRUE(first[1].startsWith("Finished @ ")) << first[1].toStdString();
  EXPECT_TRUE(first[1].contains(" on "));
  EXPECT_EQ(first.mid(2), QStringList({"Installing", "\tError: something"}));
  // Saving also puts the time into the log on display, so the window and the file agree.
  EXPECT_EQ(LogLines(), first);

  // The condition is never true, so this waits the full 2 s and the second save gets a different
  // time.
  plat::WaitUntil([] { return false; }, 2000);  // program time moves on
  SaveLog(Folder() + "\\");
  const QStringList second = FileLines("QUORVALE_log.txt");
  EXPECT_NE(second[1], first[1]);
  // The second save replaces the file and the time line; it does not append another copy.
  EXPECT_EQ(second.mid(2), first.mid(2));
}

// The file name is taken from the title at the time of the save, whereas the heading was written
// into the log before the title changed.
TEST_F(LogFileTest, NewTitleNamesTheFileWhileTheFirstLineKeepsTheOld) {
  form->Title->SetCaption("Quorvale Demo");
  SaveLog(Folder());
  EXPECT_FALSE(QFile::exists(dir.filePath("QUORVALE_log.txt")));
  EXPECT_EQ(FileLines("Quorvale Demo_log.txt").first(), "Log file for  QUORVALE");
}

// The title makes one name in the log's folder, never a path: its
// separators become "_", so it neither leaves the folder nor names a
// drive, also where the log goes to the current folder.
TEST_F(LogFileTest, TitleMakesOneNameInTheFolder) {
  const QString pkg = dir.filePath("pkg");
  QDir().mkpath(pkg);
  QTemporaryDir home;  // in case a title still reached drive C:
  plat::MapDrive('C', home.path());
  const QString saved = plat::GetCurrentDir();
  ASSERT_TRUE(plat::SetCurrentDir(plat::ToWindows(pkg)));
  // Only the slashes and backslashes are replaced. Dots and the colon stay, so "C:\\W5" becomes
  // "C:_W5" and is a plain name in the current folder.
  struct Case {
    const char *title;
    QString folder;
    const char *file;
  } cases[] = {
      {"..\\W2", plat::ToWindows(pkg), ".._W2_log.txt"},
      {"../../W3", plat::ToWindows(pkg), ".._.._W3_log.txt"},
      {"Sub\\W4", plat::ToWindows(pkg), "Sub_W4_log.txt"},
      {"C:\\W5", "", "C:_W5_log.txt"},  // the current folder
      {"..", "", ".._log.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    form->Title->SetCaption(c.title);
    SaveLog(c.folder);
    // Together these three look everywhere a title could lead: the package folder holds just the
    // expected file, its parent gained nothing, and drive C: is still empty.
    EXPECT_EQ(testsupport::Entries(pkg), QStringList({c.file}));
    EXPECT_EQ(testsupport::Entries(dir.path()), QStringList({"pkg"}));
    EXPECT_EQ(testsupport::Entries(home.path()), QStringList());
    // The next case expects its own file to be the only entry.
    QFile::remove(pkg + "/" + c.file);
  }
  // The current folder and the drive mapping belong to the whole process and would otherwise point
  // into deleted temporary folders in later tests.
  plat::SetCurrentDir(saved);
  plat::MapDrive('C', QDir::homePath());
}

// The log's folder is judged as every write is: outside the places the
// installer may write to on drive C: the log is saved in the package
// folder instead, and it says once why.
TEST_F(LogFileTest, FolderTheGuardRefusesGivesWayToThePackageFolder) {
  const QString root = dir.filePath("home"), pkg = root + "/pkg";
  for (const char *sub : {"pkg", "Temp", "Schreibtisch"})
    QDir().mkpath(root + "/" + sub);
  // A link in the permitted Temp folder that leads back to the drive's root. It must be refused,
  // so the folder is judged by where it really ends up, not by its spelling.
  ASSERT_TRUE(QFile::link(root, root + "/Temp/lnk"));
  // The opposite case: Desktop is itself a link to the folder with the localized name, and saving
  // through it must stay allowed.
  ASSERT_TRUE(QFile::link(root + "/Schreibtisch", root + "/Desktop"));
  plat::MapDrive('C', root);
  const QString saved = plat::GetCurrentDir();
  // The final backslash is needed, as the expected message below joins WorkDir directly to the
  // file name.
  WorkDir = plat::ToWindows(pkg) + "\\";
  ASSERT_TRUE(plat::SetCurrentDir(WorkDir));
  struct Case {
    const char *folder;
    QString asked;  // the file refused; empty: saved where asked
    QString lands;
  } cases[] = {
      {"C:\\", "C:\\QUORVALE_log.txt", pkg},
      {"..", "..\\QUORVALE_log.txt", pkg},
      {"C:\\Temp\\lnk", "C:\\Temp\\lnk\\QUORVALE_log.txt", pkg},
      {"C:\\Temp", {}, root + "/Temp"},
      {"C:\\Desktop\\", {}, root + "/Schreibtisch"},
      {"", {}, pkg},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.folder);
    // Resets the log, so that a reason logged in an earlier case is not counted again.
    form->LogMemo->setPlainText("Log file for  QUORVALE\nsecond line");
    SaveLog(c.folder);
    // The second save is refused in the same way but must not log the reason again, hence the
    // count of 1 below.
    SaveLog(c.folder);
    const QString file = c.lands + "/QUORVALE_log.txt";
    const QStringList lines = QString::fromUtf8(testsupport::ReadFile(file)).split("\r\n");
    const QString why = "\t\t\tLog file cannot be saved as \"" + c.asked +
                        "\", outside the places the installer may write to on drive C:; saved as \"" +
                        WorkDir + "QUORVALE_log.txt\" instead";
    EXPECT_EQ(lines.count(why), c.asked.isEmpty() ? 0 : 1);
    // A refused save that went through after all would leave its file here, as all three refused
    // folders lead to this root.
    EXPECT_EQ(testsupport::Entries(root), QStringList({"Desktop", "Schreibtisch", "Temp", "pkg"}));
    QFile::remove(file);
  }
  plat::SetCurrentDir(saved);
  plat::MapDrive('C', QDir::homePath());
}

TEST_F(LogFileTest, FileThatCannotBeCreatedRaisesWithItsName) {
  const QString missing = Folder() + "\\no such folder";
  try {
    SaveLog(missing);
    FAIL() << "no error raised";
  } catch (const EFCreateError &e) {
    // Only the beginning is compared; the rest of the message is left open.
    EXPECT_TRUE(e.Message.startsWith("Cannot create file \"" + missing + "\\QUORVALE_log.txt\". "))
        << e.Message.toStdString();
  }
  // The failed save adds no line to the log, which still has just its two heading lines.
  EXPECT_EQ(LogLines().size(), 2);
}

} // namespace
