// The installation run, from the window's first activation to the wrap-up:
// its command line and working folder, the session's defaults, the first
// script with its pre-start part, the Start wait, a further script, the
// connection and the main part; and the F1 and F2 keys that work
// throughout it.
#include "QV7_0_p.h"

#include "My_RuzorWrap.h"

#include "ErrorHandler.h"
#include "EventLoop.h"
#include "FileSys.h"
#include "Paths.h"
#include "Timer.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace {

const QString kTestDir = QStringLiteral("/TestDir=");

QStringList &TestParams() {
  static QStringList params;
  return params;
}

bool EndsWithSeparator(const QString &s) {
  return s.endsWith(QLatin1Char('\\')) || s.endsWith(QLatin1Char('/'));
}

} // namespace

QString ParamStr(int Index) {
  const QStringList &params = TestParams();
  if (!params.isEmpty())
    return params.value(Index);
  if (Index == 0)
    return plat::ExeName();
  return QCoreApplication::arguments().value(Index);
}

void SetParams(const QStringList &Params) { TestParams() = Params; }

namespace {

// The first script: the first argument when it names a file, else
// "Installer.cfg".
QString FirstScript() {
  const QString named = ParamStr(1);
  if (!named.isEmpty() && plat::FileExists(named))
    return named;
  return QStringLiteral("Installer.cfg");
}

} // namespace

QString WorkingFolder(const QString &ExePath, const QString &Arg1, const QString &Arg2) {
  QString folder = ExePath;
  while (folder.size() > 3 && !EndsWithSeparator(folder))
    folder.chop(1);
  for (const QString &arg : {Arg1, Arg2}) {
    if (!arg.contains(kTestDir))
      continue;
    // The folder is the argument's text from its tenth character on, so an
    // argument that holds "/TestDir=" further in keeps some of its start.
    const QString named = arg.mid(9, 100);
    // A value left empty names no folder: the program's folder stays.
    if (!named.isEmpty())
      folder = plat::ArgToWindows(named);
  }
  if (!folder.endsWith(QLatin1Char('\\')))
    folder += QLatin1Char('\\');
  return folder;
}

void InitSession() {
  ConnMode = 1;
  SuccessMsg = QStringLiteral("Completed satisfactorily");
  FailMsg = QStringLiteral("Sorry - not completed satisfactorily");
  LogFolder = plat::ExtractFilePath(ParamStr(0));
  SuccessTxtFile = QStringLiteral("Install Success.txt");
  ErrorTxtFile = QStringLiteral("Install Error.txt");
  AllowExtraCfg = false;
  NoConfigScreens = false;
  MsgTimeDone = true;
  MainForm->ShowMessageTimer->SetEnabled(false);
  MsgTime = 2.0;
  DisplayProgress = false;
  Connected = false;
  TestMode = false;
}

void TMainForm::RecdKeyPress(QObject *Sender, std::uint16_t &Key, Qt::KeyboardModifiers Shift) {
  if (Key == VK_F2) {
    DisplayToggleRequested = true;
    ReportMsg(3, QStringLiteral("F2 key pressed"));
    ShowHelpText(QStringLiteral(
        "F2 key press recognised - will be implemented on completion of current action"));
    return;
  }
  if (Key != VK_F1)
    return;
  ReportMsg(3, QStringLiteral("F1 key pressed"));
  // Leaving the log view shows again what showed as it was entered (and
  // what the run showed meanwhile); showing all of them would bring back a
  // control that was hidden, such as the Continue button over the Close
  // button at the run's end.
  const bool entering = !Visible(LogMemo);
  if (entering)
    FShownBeforeLogView.clear();
  for (QWidget *w : LogViewHides()) {
    if (entering && Visible(w))
      FShownBeforeLogView.push_back(w);
    const bool shownBefore =
        std::find(FShownBeforeLogView.begin(), FShownBeforeLogView.end(), w) != FShownBeforeLogView.end();
    w->setVisible(!entering && (shownBefore || Visible(w)));
  }
  LogMemo->setVisible(entering);
  LogInstr->setVisible(Visible(LogMemo));
}

std::vector<QWidget *> TMainForm::LogViewHides() const {
  return {Title, ModeLabel, ProgressPanel, HelpPanel, ContinueButton, InstProgressBarPanel};
}

void EnterWorkDir(const QString &Failure) {
  if (!plat::SetCurrentDir(WorkDir))
    ReportMsg(4, Failure + WorkDir);
}

void SaveLogShowingError() {
  try {
    SaveLog(LogFolder);
  } catch (const std::exception &e) {
    plat::HandleException(e);
  }
}

void TMainForm::DoInstall(QObject *Sender) {
  if (InstallStarted || !FormCreated)
    return;
  CommsFailed = false;
  FinalCleanUp = false;
  MsgTimeDone = true;
  InstallStarted = true;
  StartupDone = true;
  Aborting = false;

  WorkDir = WorkingFolder(ParamStr(0), ParamStr(1), ParamStr(2));
  EnterWorkDir(QStringLiteral("IO failure while changing directory to "));
  InitSession();
  const bool settingsRead = ReadIni();
  plat::ProcessMessages();

  CentreX = Left() + Width() / 2;
  CentreY = Top() + Height() / 2;
  SavedTop = Top();
  SavedLeft = Left();
  SavedWidth = Width();
  SavedHeight = Height();
  if (plat::FileExists(QStringLiteral("Splash.jpg")) && ShowSplash()) {
    StartLabel->show();
    ProgressPanel->hide();
  } else {
    ArrangeControls();
  }

  if (!RunPreStartPart(FirstScript())) {
    WrapUp();
    return;
  }

  PreStartPass = false;
  plat::ProcessMessages();
  plat::WaitUntil([this] { return !Visible(StartLabel); });

  if (!InstallFailed && AllowExtraCfg)
    ReadExtraScript();
  if (!InstallFailed)
    InstallFailed = !Preprocess();
  if (InstallFailed) {
    WrapUp();
    return;
  }

  ApplyDisplayToggle();
  if (NeedsRuzor)
    ConnectToRuzor(settingsRead);
  plat::ProcessMessages();
  DoActions();

  InstProgressBarPanel->hide();
  LogLine(1, InstallFailed ? FailMsg : SuccessMsg);
  if (Connected && Ruzor != nullptr)
    Ruzor->CloseRuzorConnection();
  WrapUp();
}

bool TMainForm::RunPreStartPart(const QString &FileName) {
  ScriptLines.fill(QString());
  LineCount = 0;
  PreStartPass = true;
  // The reading runs the part before the first "#:" line; a failure there
  // stays the run's failure.
  if (!ReadConfigFile(FileName))
    InstallFailed = true;
  if (PreStartDone)
    return true;
  // No "#:" line: the whole script runs now, and nothing is left for later.
  if (!Preprocess())
    InstallFailed = true;
  else
    DoActions();
  if (InstallFailed)
    return false;
  LineCount = 0;
  PreStartDone = true;
  return true;
}

void TMainForm::ReadExtraScript() {
  QString name;
  ChooseConfigFile(name);
  if (name.isEmpty()) {
    InstallFailed = true;
    ReportMsg(2, QStringLiteral("Error: Extra \".cfg\" files expected but not found"));
    return;
  }
  InstallFailed = !ReadConfigFile(name);
}
