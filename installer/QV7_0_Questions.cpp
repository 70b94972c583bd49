// The statements that talk to the user and the tests behind the script's
// conditionals: messages with a help text and a pause, the progress display
// and its F2 switch, the window's colours, Yes/No questions and the file and
// folder tests.
#include "QV7_0_p.h"
#include "QV7_0_Script_p.h"

#include "ShortStrUtils.h"

#include "My_RuzorWrap.h"

#include "EventLoop.h"
#include "FileSys.h"

#include <QApplication>
#include <QPushButton>

namespace {

const QString kSimulateQuestion = QStringLiteral("Do you want to simulate");

bool HasWildcard(const QString &path) {
  return path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?'));
}

// A path that ends in "\" names a folder, any other a file; neither the
// receiver's test nor the local one takes wildcards.
bool PathFound(const QString &path) {
  if (HasWildcard(path))
    return false;
  const bool folder = path.endsWith(QLatin1Char('\\'));
  if (path.startsWith(QStringLiteral("#:"))) {
    RequireRuzorConnection();
    return folder ? Ruzor->RuzorDirectoryExists(path) : Ruzor->RuzorFileExists(path);
  }
  return folder ? plat::DirectoryExists(path) : plat::FileExists(path);
}

} // namespace

void TMainForm::ApplyDisplayToggle() {
  if (!DisplayToggleRequested)
    return;
  DisplayToggleRequested = false;
  DisplayProgress = !DisplayProgress;
  ReportMsg(1, LastMainMsg);
  ShowHelpText(QString());
}

void TMainForm::DoDisplayProgress(const QString &Statement) {
  // The flag is set first, so that the "on" message is shown and the "off"
  // message only logged.
  DisplayProgress = Statement.contains(QStringLiteral("On"));
  ReportMsg(3, DisplayProgress ? QStringLiteral("Switching progress display on")
                               : QStringLiteral("Switching progress display off"));
}

void TMainForm::DoShowMessage(const QString &Text) {
  double pause = 0;
  QString message;
  const qsizetype bracket = Text.indexOf(QLatin1Char('['));
  if (bracket >= 0) {
    message = Trim(Text.left(bracket));
    QString seconds = Text.mid(bracket + 1);
    const qsizetype close = seconds.indexOf(QLatin1Char(']'));
    if (close >= 0)
      seconds.truncate(close);
    seconds = Trim(seconds);
    if (IsNumericStr(seconds))
      pause = StrToReal(seconds);
  } else {
    message = Trim(Text);
  }

  // The help is cut from the text before "[", so it must precede the pause.
  const qsizetype amps = message.indexOf(QStringLiteral("&&"));
  QString help;
  if (amps >= 0) {
    help = Trim(message.mid(amps + 2));
    message.truncate(amps);
  }
  ReportMsg(1, Trim(message));
  if (amps >= 0)
    ShowHelpText(help);
  if (pause > 0)
    Pause(pause, true);
}

void TMainForm::DoBackground(const QString &Statement) {
  const QString colourText = Statement.mid(15, 12);
  ReportMsg(3, QStringLiteral("Setting main background colour to RGB(") + colourText);
  const QColor colour = ScriptColour(RGBStrToColor(colourText));
  for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(Title),
                     static_cast<QWidget *>(ProgressLabel1), static_cast<QWidget *>(HelpPanel),
                     static_cast<QWidget *>(HelpLabel), static_cast<QWidget *>(Memo),
                     static_cast<QWidget *>(memoPanel)})
    SetColor(w, colour);
  // The mode label keeps its own red background and takes the colour as text.
  SetFontColor(ModeLabel, colour);
  SetColor(StartLabel, QApplication::palette().color(QPalette::Button));
}

bool TMainForm::AskUser(const QString &Question, const QString &Help) {
  ReportQuestion(Question);
  ShowHelpText(Help);
  ReportMsg(4, QStringLiteral("Waiting for answer to ") + Quoted(Question));
  Answered = false;
  // A question asked before the user has left the splash screen waits for
  // that.
  plat::WaitUntil([this] { return !Visible(StartLabel); });
  YesButton->show();
  NoButton->show();
  if (Visible(HelpLabel))
    HelpPanel->show();
  SetStayOnTop(true);
  plat::WaitUntil([] { return Answered; });
  HelpPanel->hide();
  YesButton->hide();
  NoButton->hide();
  SetStayOnTop(false);
  ReportMsg(4, QStringLiteral("Answer to ") + Quoted(Question) +
                   (AnswerYes ? QStringLiteral(": Yes") : QStringLiteral(": No")));
  return AnswerYes;
}

namespace {

void Answer(bool yes) {
  Answered = true;
  AnswerYes = yes;
  // The next message need not wait for the question's display time.
  MsgTimeDone = true;
  // A question that stands in for a receiver test in demonstration mode
  // gives the message it replaced back.
  // A copy: showing the message replaces PrevProgressText itself.
  if (LastMainMsg.startsWith(kSimulateQuestion) && ConnMode == cmDemo)
    ReportMsg(1, QString(PrevProgressText));
  else
    ShowProgressText(QString(), false, 0.01);
  MainForm->HelpPanel->hide();
}

} // namespace

void TMainForm::ChooseYes(QObject *Sender) { Answer(true); }
void TMainForm::ChooseNo(QObject *Sender) { Answer(false); }

bool TMainForm::CheckPathExists(const QString &Path, const QString &Help) {
  const QString path = Trim(ResolveScriptPath(Path, true));
  ReportMsg(4, QStringLiteral("Checking to see if ") + Quoted(path) + QStringLiteral(" exists"));
  if (!Help.isEmpty())
    ShowHelpText(Help);

  const bool found = PathFound(path);

  if (DisplayProgress)
    HelpPanel->hide();
  ReportMsg(4, found ? QStringLiteral("Found ") + path : QStringLiteral("Not Found: ") + path);
  return found;
}
