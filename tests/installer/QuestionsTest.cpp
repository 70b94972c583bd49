// Messages with help and pause, the progress display switch, the window's
// colours, Yes/No questions answered by clicking, and the file and folder
// tests of the conditionals.
#include "WindowFixture.h"

#include "TestSupport.h"

#include "Clock.h"
#include "EventLoop.h"
#include "Paths.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Calls the window's statement handlers and question methods directly, then compares what they
// leave in the log, on the panes and in the shared settings. SetUp gives the tests a message time,
// a connection mode, a temporary working folder and visible progress panes, and a test changes
// these where its case needs it. AskUser returns only once a button has been clicked, so a test
// must arm its click on a timer before asking. That timer then fires from within the question's
// own wait, which is also the only moment when the state during a question can be sampled.
class QuestionsTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Short, so that messages hold the tests up little, but not 0, because with 0 the only main
    // message shown is a question and the checks on ProgressLabel1 would find nothing.
    MsgTime = 0.01;
    ConnMode = 1;
    // The final backslash matters: the tests append names straight to WorkDir, as in WorkDir +
    // "pkg\\a.dat".
    WorkDir = plat::ToWindows(dir.path()) + "\\";
    DisplayToggleRequested = false;
    ProgressLabel1Showing();
  }

  // The run leaves the splash screen before most statements: the panes show.
  void ProgressLabel1Showing() {
    form->ProgressPanel->show();
    form->ProgressLabel1->show();
  }

  // Leaves out the two lines that precede a test's own. After LogMemo has been cleared those two
  // are gone, so such tests compare LogLines() instead.
  QStringList Log() const { return LogLines().mid(2); }

  // Clicks `button` as soon as it shows, from within the wait that is
  // going on then; `whileShown` runs just before the click.
  void ClickWhenShown(QPushButton *button, std::function<void()> whileShown = {}) {
    auto *poll = new QTimer(form.get());
    poll->setInterval(5);
    // The captures are copies because the handler runs after this method has returned. Whatever
    // `whileShown` itself refers to must live until the click. The form is the timer's parent and
    // the connection's context, so both end with the window if the button never shows.
    QObject::connect(poll, &QTimer::timeout, form.get(), [button, poll, whileShown] {
      if (!button->isVisible())
        return;
      // Stopped before the click, so that events handled during the click cannot bring a second
      // one. The timer is deleted later because this code is running inside its own signal.
      poll->stop();
      poll->deleteLater();
      if (whileShown)
        whileShown();
      QTest::mouseClick(button, Qt::LeftButton);
    });
    poll->start();
  }

  QTemporaryDir dir;
};

TEST_F(QuestionsTest, ShowMessageSplitsMessageHelpAndPause) {
  plat::SetClockSpeed(10);
  // The help mark counts only ahead of the bracket: " Hello [2] && help" pauses for 2 and loses
  // its help. " Wait [1.5" is accepted without a closing bracket, and "[soon]" is cut from the
  // message but gives a pause of 0.
  struct Case {
    const char *text;  // the statement from its 13th character
    const char *message;
    const char *help;  // null: no help text shown
    // In seconds: 3 must take at least 3000 ticks, and 0 must return in under 1000.
    double pause;
  } cases[] = {
      {" Copying done && Now switch the PVR off [3]", "Copying done", "Now switch the PVR off", 3},
      {" Wait [1.5", "Wait", nullptr, 1.5},
      {" Hello [soon]", "Hello", nullptr, 0},
      {" Hello [2] && help", "Hello", nullptr, 2},
      {"  Plain  ", "Plain", nullptr, 0},
      {" Look && ", "Look", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Help is put up again for each case, since a panel that was already hidden would prove
    // nothing about the message hiding it.
    ShowHelpText("old help");
    const std::uint32_t start = plat::GetTickCount();
    form->DoShowMessage(c.text);
    const std::uint32_t elapsed = plat::GetTickCount() - start;
    EXPECT_EQ(LastMainMsg, c.message);
    EXPECT_EQ(form->ProgressLabel1->Text(), c.message);
    EXPECT_EQ(Log().last(), c.message);
    if (c.help == nullptr) {
      EXPECT_TRUE(form->HelpPanel->isHidden());  // the message hid the old help
    } else if (*c.help == '\0') {
      // " Look && " has a help part that is empty: the label must be hidden, while the panel's own
      // state is not checked.
      EXPECT_TRUE(form->HelpLabel->isHidden());
    } else {
      EXPECT_FALSE(form->HelpPanel->isHidden());
      EXPECT_EQ(form->HelpLabel->Text(), QString("\r\n") + c.help);
    }
    if (c.pause > 0)
      EXPECT_GE(elapsed, c.pause * 1000);
    else
      EXPECT_LT(elapsed, 1000u);
  }
}

TEST_F(QuestionsTest, DisplayProgressIsCaseSensitiveAndSetBeforeItsMessage) {
  // "ON" is not ignored: anything but the exact "On" tried here switches the display off and logs
  // that.
  form->DoDisplayProgress("DisplayProgress: ON");
  EXPECT_FALSE(DisplayProgress);
  form->DoDisplayProgress("DisplayProgress: On");
  EXPECT_TRUE(DisplayProgress);
  EXPECT_EQ(Log(), QStringList({"\t\tSwitching progress display off",
                                "\t\tSwitching progress display on"}));
  // A message of this level reaches the pane only while the display is on, so finding it here
  // shows that the flag changed first. The main message may stand before it, hence endsWith.
  EXPECT_TRUE(form->ProgressLabel1->Text().endsWith("Switching progress display on"));
}

TEST_F(QuestionsTest, DisplayToggleActsOncePerRequestAndShowsTheMainMessageAgain) {
  ReportMsg(1, "Copying files");
  ShowHelpText("some help");
  form->ApplyDisplayToggle();
  EXPECT_FALSE(DisplayProgress);  // nothing requested

  DisplayToggleRequested = true;  // two presses before the statement: one request
  DisplayToggleRequested = true;
  form->ApplyDisplayToggle();
  // The first call cleared the request, so this one does nothing. Had both acted, the display
  // would be off again.
  form->ApplyDisplayToggle();
  EXPECT_TRUE(DisplayProgress);
  EXPECT_FALSE(DisplayToggleRequested);
  EXPECT_TRUE(form->HelpLabel->isHidden());
  // One line comes from ReportMsg and one from the switch that acted; the calls without a request
  // log nothing.
  EXPECT_EQ(Log(), QStringList({"Copying files", "Copying files"}));

  DisplayToggleRequested = true;
  form->ApplyDisplayToggle();
  EXPECT_FALSE(DisplayProgress);
}

TEST_F(QuestionsTest, BackgroundColoursTheWindowAndItsPanes) {
  struct Case {
    const char *statement;
    QColor colour;
  } cases[] = {
      {"Background=RGB(0,0,128)", QColor(0, 0, 128)},
      {"Background=RGB(255, 255, 255)", QColor(0, 0, 0)},  // blanks make it malformed
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    form->DoBackground(c.statement);
    // The casts give the list a single element type, without which the loop could not deduce it
    // from these different widget classes.
    for (QWidget *w : {static_cast<QWidget *>(form.get()), static_cast<QWidget *>(form->Title),
                       static_cast<QWidget *>(form->ProgressLabel1),
                       static_cast<QWidget *>(form->HelpPanel), static_cast<QWidget *>(form->HelpLabel),
                       static_cast<QWidget *>(form->Memo), static_cast<QWidget *>(form->memoPanel)})
      EXPECT_EQ(Color(w), c.colour) << w->objectName().toStdString();
    // ModeLabel takes the new colour for its text and keeps its red ground, and StartLabel keeps
    // the palette's button colour.
    EXPECT_EQ(FontColor(form->ModeLabel), c.colour);
    EXPECT_EQ(Color(form->ModeLabel), QColor(Qt::red));
    EXPECT_EQ(Color(form->StartLabel), QApplication::palette().color(QPalette::Button));
  }
  // The logged value stops after 16 characters. "RGB(255,255,255)" just fits, while the form with
  // blanks loses its last "5)".
  EXPECT_EQ(Log(), QStringList({"\t\tSetting main background colour to RGB(0,0,128)",
                                "\t\tSetting main background colour to RGB(255, 255, 25"}));
}

TEST_F(QuestionsTest, AskUserWaitsForTheClickedAnswer) {
  struct Case {
    bool yes;
    const char *answerLine;
  } cases[] = {{true, "\t\t\tAnswer to \"Install the clock?\": Yes"},
               {false, "\t\t\tAnswer to \"Install the clock?\": No"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.yes);
    form->LogMemo->clear();
    bool onTop = false, helpShown = false;
    // Capturing by reference is sound here because AskUser does not return before the click, so
    // both flags outlive the handler.
    ClickWhenShown(c.yes ? form->YesButton : form->NoButton, [&] {
      onTop = form->StayOnTop();
      helpShown = form->HelpPanel->isVisible();
    });
    EXPECT_EQ(form->AskUser("Install the clock?", "It shows the time"), c.yes);
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(helpShown);
    EXPECT_FALSE(form->StayOnTop());
    for (QWidget *w : {static_cast<QWidget *>(form->YesButton),
                       static_cast<QWidget *>(form->NoButton), static_cast<QWidget *>(form->HelpPanel)})
      EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(LogLines(), QStringList({"Install the clock?",
                                       "\t\t\tWaiting for answer to \"Install the clock?\"",
                                       c.answerLine}));
  }
}

// The question stays on show until it is answered, whatever the message
// time: with a time of 0, which shows no other main message, and with a
// short one whose hold is long over when a later message comes in (the
// wrapper's, say) while the question waits.
TEST_F(QuestionsTest, AQuestionStaysShownUntilItIsAnswered) {
  for (const double msgTime : {0.0, 0.01}) {
    SCOPED_TRACE(msgTime);
    MsgTime = msgTime;
    ReportMsg(1, "Copying files");
    bool lateReported = false;
    std::uint32_t lateAt = 0;
    QString shownAtTheAnswer;
    auto *poll = new QTimer(form.get());
    poll->setInterval(5);
    // Works in steps over several timeouts: the first sight of the button sends the late message,
    // the next ones let 500 ticks go by, and the last reads the pane and clicks.
    QObject::connect(poll, &QTimer::timeout, form.get(), [&, poll] {
      if (!form->YesButton->isVisible())
        return;
      if (!lateReported) {
        lateReported = true;
        lateAt = plat::GetTickCount();
        // Posted as an event of its own, so the message comes in through the question's wait and
        // not from inside this handler.
        QTimer::singleShot(0, form.get(), [] { ReportMsg(1, "Late news"); });
        return;
      }
      if (plat::GetTickCount() - lateAt < 500)  // ten times the question's hold
        return;
      poll->stop();
      poll->deleteLater();
      // Read before the click, because the answer ends the time in which the question has to stay.
      shownAtTheAnswer = form->ProgressLabel1->Text();
      QTest::mouseClick(form->YesButton, Qt::LeftButton);
    });
    poll->start();
    EXPECT_TRUE(form->AskUser("Install the clock?", ""));
    EXPECT_EQ(shownAtTheAnswer, "Install the clock?");
  }
}

TEST_F(QuestionsTest, QuestionBeforeStartShowsItsButtonsOnlyAfterTheStartClick) {
  form->ProgressPanel->hide();
  form->StartLabel->show();
  // Starts as true so that the test fails if the timer below never runs.
  bool buttonsBeforeStart = true;
  QTimer::singleShot(50, form.get(), [&] {
    buttonsBeforeStart = form->YesButton->isVisible();
    SavedWidth = form->Width();
    SavedHeight = form->Height();
    QTest::mouseClick(form->StartLabel, Qt::LeftButton);
  });
  // Armed now but idle until the start click brings the button up, so the answer cannot come
  // before the start.
  ClickWhenShown(form->NoButton);
  EXPECT_FALSE(form->AskUser("Keep the old settings?", ""));
  EXPECT_FALSE(buttonsBeforeStart);
  EXPECT_TRUE(form->StartLabel->isHidden());
}

TEST_F(QuestionsTest, AnswerToADemonstrationQuestionBringsBackTheMessageBefore) {
  const QString question = "Do you want to simulate \"#:\\ProgramFiles\\x.dat\" being present (Y/N)?";
  struct Case {
    int connMode;
    QString after;  // what the progress pane shows after the answer
  } cases[] = {{0, "Copying files"}, {1, question}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.connMode);
    // The same question is asked in both modes: with 0 the pane goes back to "Copying files", with
    // 1 the question is left standing.
    ConnMode = c.connMode;
    ReportMsg(1, "Copying files");
    ClickWhenShown(form->YesButton);
    EXPECT_TRUE(form->AskUser(question, ""));
    EXPECT_EQ(form->ProgressLabel1->Text(), c.after);
  }
  EXPECT_EQ(LogLines().count("Copying files"), 3);  // twice reported, once brought back
}

TEST_F(QuestionsTest, CheckPathExistsTestsFilesAndFoldersByTheirKind) {
  testsupport::WriteFile(dir.filePath("Destination/notes.txt"), "n");
  testsupport::WriteFile(dir.filePath("pkg/a.dat"), "a");
  const QString root = WorkDir;
  // A final backslash asks for a folder and its absence for a file. A bare name is looked up in
  // Destination under the working folder, so "notes.txt" becomes root + "Destination\\notes.txt".
  struct Case {
    QString path;
    bool found;
    QString resolved;
  } cases[] = {
      {"notes.txt", true, root + "Destination\\notes.txt"},
      {root + "pkg\\a.dat", true, root + "pkg\\a.dat"},
      {root + "pkg\\", true, root + "pkg\\"},
      {root + "pkg", false, root + "pkg"},             // a folder is no file
      {root + "pkg\\a.dat\\", false, root + "pkg\\a.dat\\"},  // a file is no folder
      {root + "pkg\\*.dat", false, root + "pkg\\*.dat"},      // wildcards never match
      {root + "pkg\\a.da?", false, root + "pkg\\a.da?"},
      {"missing.txt", false, root + "Destination\\missing.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    form->LogMemo->clear();
    EXPECT_EQ(form->CheckPathExists(c.path, ""), c.found);
    EXPECT_EQ(LogLines(),
              QStringList({"\t\t\tChecking to see if \"" + c.resolved + "\" exists",
                           QString("\t\t\t") + (c.found ? "Found " : "Not Found: ") + c.resolved}));
  }
}

TEST_F(QuestionsTest, CheckPathExistsShowsItsHelpAndHidesThePanelOnlyWithTheDisplayOn) {
  for (bool display : {false, true}) {
    SCOPED_TRACE(display);
    DisplayProgress = display;
    form->CheckPathExists(WorkDir, "Looking for the old version");
    EXPECT_EQ(form->HelpLabel->Text(), "\r\nLooking for the old version");
    // The expected value is the flag itself: off leaves the panel showing, on hides it, and the
    // label keeps its text either way.
    EXPECT_EQ(form->HelpPanel->isHidden(), display);
  }
}

} // namespace
