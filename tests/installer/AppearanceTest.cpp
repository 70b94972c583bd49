// The appearance and setting statements, each run through the interpreter
// in the real window: what it changes, what it reports, and what it ignores.
#include "ScriptFixture.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>

#include <functional>
#include <map>

namespace {

// Runs script statements through the interpreter and checks both the messages they report and the
// state they leave behind. RunAndReport clears the log, runs the statements and filters what was
// logged, while Control and ControlNames let the tables list their targets as plain names. The
// colour and font size tests take a snapshot of six controls before each row, so a row also fails
// when it touches a control it does not list. Rows share one window, except in the mode test.
class Appearance : public ScriptTest {
protected:
  // Runs `statements` and answers the level-3 messages they reported, other
  // than the interpreter's own.
  QStringList RunAndReport(const QStringList &statements) {
    ClearLog();
    EXPECT_TRUE(Run(statements));
    QStringList reported;
    // A message sits behind two tabs, which mid(2) takes off. A line indented deeper passes as
    // well and keeps its extra tab, so it shows up as a mismatch. Lines that begin with "Line "
    // after the tabs are dropped.
    for (const QString &line : Logged()) {
      if (line.startsWith(QStringLiteral("\t\t")) && !line.startsWith(QStringLiteral("\t\tLine ")) &&
          !Trim(line).isEmpty())
        reported << line.mid(2);
    }
    return reported;
  }

  // Builds the table from Form's pointers on each call, so it stays right after Form is replaced.
  // An unknown name fails the test but still answers a real control, because callers use the
  // result without a null check.
  QWidget *Control(const QString &name) const {
    const std::pair<QString, QWidget *> controls[] = {
        {"Title", Form->Title},         {"ModeLabel", Form->ModeLabel}, {"ProgressLabel1", Form->ProgressLabel1},
        {"HelpLabel", Form->HelpLabel}, {"HelpPanel", Form->HelpPanel}, {"Memo", Form->Memo},
    };
    for (const auto &[n, w] : controls) {
      if (n == name)
        return w;
    }
    ADD_FAILURE() << "no control " << name.toStdString();
    return Form->Title;
  }
  // Must name the same controls as the table in Control: a name found just here fails the lookup,
  // and one found just there is left out of the comparisons.
  QStringList ControlNames() const {
    return {"Title", "ModeLabel", "ProgressLabel1", "HelpLabel", "HelpPanel", "Memo"};
  }
};

int PointsAsPixels(int points) {
  QWidget probe;
  SetFontPoints(&probe, points);
  return probe.font().pixelSize();
}

TEST_F(Appearance, ColourStatementsPaintTheirControls) {
  struct Case {
    const char *statement;
    const char *message;
    QColor colour;
    bool background;  // the controls' own colour, else their font colour
    QStringList controls;
  };
  // Twelve characters after "RGB(" are just enough for "255,255,255)". With blanks the same cut
  // gives "255, 255, 25", which is why that message ends without its last digit and bracket. A
  // part of 300 becomes 300 - 256 = 44.
  const Case cases[] = {
      {"TitleText=RGB(0,128,255)", "Setting title text colour to RGB(0,128,255)", QColor(0, 128, 255), false,
       {"Title", "ModeLabel"}},
      {"TitleBgd=RGB(255,0,0)", "Setting title background colour to RGB(255,0,0)", Qt::red, true,
       {"Title", "ModeLabel"}},
      {"ProgressText=RGB(1,2,3)", "Setting progress text colour to RGB(1,2,3)", QColor(1, 2, 3), false,
       {"ProgressLabel1", "HelpLabel"}},
      {"ProgressBgd=RGB(4,5,6)", "Setting progress background colour to RGB(4,5,6)", QColor(4, 5, 6), true,
       {"ProgressLabel1", "HelpLabel"}},
      {"HelpText=RGB(7,8,9)", "Setting help text colour to RGB(7,8,9)", QColor(7, 8, 9), false,
       {"HelpLabel", "Memo"}},
      // The blanks make the colour malformed: black, applied all the same.
      {"HelpBgd=RGB(255, 255, 255)", "Setting help background colour to RGB(255, 255, 25", Qt::black, true,
       {"HelpLabel", "HelpPanel", "Memo"}},
      {"MessageText=RGB(10,11,12)", "Setting message text colour to RGB(10,11,12)", QColor(10, 11, 12), false,
       {"Memo"}},
      // Only the low 8 bits of each part count.
      {"MessageBgd=RGB(300,0,0)", "Setting message background colour to RGB(300,0,0)", QColor(44, 0, 0), true,
       {"Memo"}},
      // The colour text is the 12 characters after "RGB(".
      {"TitleBgd=RGB(255,255,255) and more", "Setting title background colour to RGB(255,255,255)", Qt::white,
       true, {"Title", "ModeLabel"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    // Holds the own colour first and the font colour second. It is taken anew for each row,
    // because earlier rows have already painted the same window.
    std::map<QString, std::pair<QColor, QColor>> before;
    for (const QString &name : ControlNames())
      before[name] = {Color(Control(name)), FontColor(Control(name))};

    EXPECT_EQ(RunAndReport({c.statement}), QStringList({c.message}));
    for (const QString &name : ControlNames()) {
      SCOPED_TRACE(name.toStdString());
      const bool target = c.controls.contains(name);
      EXPECT_EQ(Color(Control(name)), target && c.background ? c.colour : before[name].first);
      EXPECT_EQ(FontColor(Control(name)), target && !c.background ? c.colour : before[name].second);
    }
  }
}

// HelpLabel belongs to both background statements, so their order in the script decides its
// colour. ProgressLabel1 and HelpPanel belong to one each.
TEST_F(Appearance, TheLaterColourStatementWinsAPaneTheyShare) {
  RunAndReport({"ProgressBgd=RGB(1,1,1)", "HelpBgd=RGB(2,2,2)"});
  EXPECT_EQ(Color(Form->HelpLabel), QColor(2, 2, 2));
  EXPECT_EQ(Color(Form->ProgressLabel1), QColor(1, 1, 1));
  RunAndReport({"HelpBgd=RGB(2,2,2)", "ProgressBgd=RGB(1,1,1)"});
  EXPECT_EQ(Color(Form->HelpLabel), QColor(1, 1, 1));
  EXPECT_EQ(Color(Form->HelpPanel), QColor(2, 2, 2));
}

TEST_F(Appearance, FontSizeStatementsTakeOneOrTwoDigits) {
  struct Case {
    const char *statement;
    const char *message;  // null: ignored without a message
    int points;
    QStringList controls;
  };
  // Blanks around the number are dropped. A sign in front of the digit is accepted and repeated in
  // the message, as in "+8", but a lone sign, a sign behind the digit, a third digit or further
  // text makes the statement void.
  const Case cases[] = {
      {"TitleFontSize: 20", "Setting title font size to 20", 20, {"Title"}},
      {"ProgressFontSize:9", "Setting progress font size to 9", 9, {"ProgressLabel1"}},
      {"HelpFontSize: 14", "Setting help font size to 14", 14, {"HelpLabel", "Memo"}},
      {"MessageFontSize: 16", "Setting final text font size to 16", 16, {"Memo"}},
      {"TitleFontSize:  7    ", "Setting title font size to 7", 7, {"Title"}},
      {"TitleFontSize: +8", "Setting title font size to +8", 8, {"Title"}},
      {"HelpFontSize: 100", nullptr, 0, {}},
      {"TitleFontSize:", nullptr, 0, {}},
      {"TitleFontSize: -", nullptr, 0, {}},
      {"TitleFontSize: 1-", nullptr, 0, {}},
      {"TitleFontSize: 12 pt", nullptr, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    std::map<QString, int> before;
    for (const QString &name : ControlNames())
      before[name] = Control(name)->font().pixelSize();

    const QStringList reported = RunAndReport({c.statement});
    EXPECT_EQ(reported, c.message ? QStringList({c.message}) : QStringList());
    for (const QString &name : ControlNames()) {
      SCOPED_TRACE(name.toStdString());
      EXPECT_EQ(Control(name)->font().pixelSize(),
                c.controls.contains(name) ? PointsAsPixels(c.points) : before[name]);
    }
  }
}

// Sizes of 0 and below as the class library takes a size in points: 0 is
// the standard font's height, a negative size the height of the character
// cell (so the characters come out a little smaller than that). What each
// result is held against comes from the fonts themselves: the height the
// font system gives the standard font, and the result's own metrics.
TEST_F(Appearance, FontSizesOfZeroAndBelow) {
  // QFontInfo gives the size the font system really chose. QFont::pixelSize would answer -1 for a
  // font whose size was set in points.
  const int standardPixels = QFontInfo(QApplication::font()).pixelSize();
  const struct {
    const char *statement;
    const char *message;
    QString control;
    // One point is 96 / 72 pixels here: 9 points make 12, and 7 make 9.33, written as 9.
    int cellPixels;  // 0: the standard height; else the size in points at 96 dots per inch
  } cases[] = {
      {"TitleFontSize: 0", "Setting title font size to 0", "Title", 0},
      {"ProgressFontSize: -9", "Setting progress font size to -9", "ProgressLabel1", 12},
      {"MessageFontSize:-7", "Setting final text font size to -7", "Memo", 9},
      {"HelpFontSize: -0", "Setting help font size to -0", "HelpLabel", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.statement);
    // A face whose cell is higher than its characters.
    Control(c.control)->setFont(PixelFont("DejaVu Sans", 30));
    EXPECT_EQ(RunAndReport({c.statement}), QStringList({c.message}));
    const QFont font = Control(c.control)->font();
    const int characterPixels = QFontInfo(font).pixelSize();
    if (c.cellPixels == 0) {
      EXPECT_EQ(characterPixels, standardPixels);
      continue;
    }
    EXPECT_NEAR(QFontMetrics(font).height(), c.cellPixels, 1);
    EXPECT_LT(characterPixels, c.cellPixels) << "the characters are smaller than their cell";
    // The lower bound keeps the characters from collapsing: for a cell of 12 it is 12 * 2 / 3 = 8,
    // so 9 to 11 pass, and for a cell of 9 it is 6, so 7 and 8 pass.
    EXPECT_GT(characterPixels, c.cellPixels * 2 / 3);
  }
}

TEST_F(Appearance, WidthSetsTheWindowAndLaysItOutAgain) {
  struct Case {
    const char *statement;
    int width;  // 0: ignored
  };
  // The accepted widths come first, so the ignored rows must leave the 640 set by the second one.
  const Case cases[] = {
      {"Width: 800", 800}, {"Width:640", 640}, {"Width: 12345", 0},
      {"Width:", 0},       {"Width: -", 0},    {"Width: 9 9", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    const int before = Form->Width();
    const QStringList reported = RunAndReport({c.statement});
    if (c.width == 0) {
      EXPECT_TRUE(reported.isEmpty());
      EXPECT_EQ(Form->Width(), before);
      continue;
    }
    EXPECT_EQ(reported, QStringList({QStringLiteral("Setting window width to %1 pixels").arg(c.width)}));
    EXPECT_EQ(Form->Width(), c.width);
    // The title keeps 20 pixels less than the window, 780 for a width of 800. This shows that the
    // controls were laid out again and not just the window resized.
    EXPECT_EQ(Form->Title->width(), c.width - 20);
  }
}

TEST_F(Appearance, TitleNamesTheLogFileButNotTheLogsFirstLine) {
  EXPECT_EQ(RunAndReport({"Title:   My Package  "}), QStringList({"Title set to \"My Package\""}));
  EXPECT_EQ(Form->Title->Caption(), QStringLiteral("My Package"));
  EXPECT_EQ(RunAndReport({"Title:"}), QStringList({"Title set to \"\""}));
  EXPECT_EQ(Form->Title->Caption(), QString());
  EXPECT_EQ(Form->LogMemo->toPlainText().section('\n', 0, 0), QStringLiteral("Log file for  QUORVALE"));
}

TEST_F(Appearance, ModeStatementsNameEveryModeInTheCentredLabel) {
  struct Case {
    QStringList statements;
    const char *caption;
    QStringList messages;
    int connMode;
    bool testMode;
    bool turbo;
  };
  // Each statement adds its name to the caption, even one that is there already. The flags add up
  // as well: demo mode sets ConnMode to 0, and a later test mode sets TestMode without putting
  // ConnMode back to 1.
  const Case cases[] = {
      {{"UseDemoMode"}, "DEMO MODE", {"Selecting demo mode"}, 0, false, false},
      {{"UseTestMode"}, "TEST MODE", {"Selecting test mode"}, 1, true, false},
      {{"UseTurboMode"}, "TURBO MODE", {"Selecting Turbo mode"}, 1, false, true},
      {{"UseDemoMode", "UseTurboMode"}, "DEMO MODE + TURBO MODE",
       {"Selecting demo mode", "Selecting Turbo mode"}, 0, false, true},
      {{"UseTestMode", "UseDemoMode", "UseTestMode"}, "TEST MODE + DEMO MODE + TEST MODE",
       {"Selecting test mode", "Selecting demo mode", "Selecting test mode"}, 0, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caption);
    // The captions build up in the window, so each row needs a new one. The three settings live
    // outside it and are reset by hand.
    Form = std::make_unique<TMainForm>();
    ConnMode = 1;
    TestMode = UseTurboMode = false;
    EXPECT_EQ(RunAndReport(c.statements), c.messages);
    EXPECT_EQ(Form->ModeLabel->Caption(), QString::fromLatin1(c.caption));
    EXPECT_TRUE(Visible(Form->ModeLabel));
    // Uses the label's final width, so a label that was centred before its caption grew would
    // fail.
    EXPECT_EQ(Form->ModeLabel->x(), (Form->Width() - Form->ModeLabel->width()) / 2);
    EXPECT_EQ(ConnMode, c.connMode);
    EXPECT_EQ(TestMode, c.testMode);
    EXPECT_EQ(UseTurboMode, c.turbo);
  }
}

TEST_F(Appearance, RunSettingsKeepTheirValue) {
  struct Case {
    const char *statement;
    std::function<bool()> applied;
    const char *message;  // null: none
  };
  // The 2.0 set before each row tells ignored from zero: "-1" and "1.2.3" leave it standing, while
  // an empty value and one that is too large give 0.
  const Case cases[] = {
      {"MsgTime:", [] { return MsgTime == 0.0; }, nullptr},
      {"MsgTime: 1.5", [] { return MsgTime == 1.5; }, nullptr},
      {"MsgTime: -1", [] { return MsgTime == 2.0; }, nullptr},
      {"MsgTime: 1.2.3", [] { return MsgTime == 2.0; }, nullptr},
      {"MsgTime: 99999999999", [] { return MsgTime == 0.0; }, nullptr},  // beyond 32 bits reads as 0
      {"SaveLog to:  D:\\Logs ", [] { return LogFolder == QStringLiteral("D:\\Logs"); },
       "Setting directory for log file to \"D:\\Logs\""},
      {"SuccessMsg: All done", [] { return SuccessMsg == QStringLiteral("All done"); }, nullptr},
      {"FailMsg: It broke", [] { return FailMsg == QStringLiteral("It broke"); }, nullptr},
      {"SuccessTxtFile: Yes.txt", [] { return SuccessTxtFile == QStringLiteral("Yes.txt"); }, nullptr},
      {"ErrorTxtFile: No.txt", [] { return ErrorTxtFile == QStringLiteral("No.txt"); }, nullptr},
      {"AllowExtraCfg", [] { return AllowExtraCfg; }, "Allowing extra \".cfg\" files"},
      {"ExtraCfgHelp:   Pick your model  ",
       [] { return MainForm->CfgFileHelp->Caption() == QStringLiteral("Pick your model"); },
       "Displaying help for selection of extra \".cfg\" files"},
      {"SelectFinalCleanUp:", [] { return FinalCleanUp; },
       "Selecting final clean up to remove all downloaded etc files"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    MsgTime = 2.0;
    EXPECT_EQ(RunAndReport({c.statement}), c.message ? QStringList({c.message}) : QStringList());
    EXPECT_TRUE(c.applied());
  }
  // None of them fails the run.
  EXPECT_FALSE(InstallFailed);
}

} // namespace
