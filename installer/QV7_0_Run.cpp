// The installation run: its command line and working folder, the session's
// defaults, and the F1 and F2 keys that work throughout it.
#include "QV7_0_p.h"

#include "ErrorHandler.h"
#include "FileSys.h"
#include "Paths.h"
#include "Timer.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>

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
  // Entering the log view hides these; leaving it shows them all, whatever
  // they showed before.
  const bool logShown = Visible(LogMemo);
  for (QWidget *w : {static_cast<QWidget *>(Title), static_cast<QWidget *>(ModeLabel),
                     static_cast<QWidget *>(ProgressPanel), static_cast<QWidget *>(HelpPanel),
                     static_cast<QWidget *>(ContinueButton),
                     static_cast<QWidget *>(InstProgressBarPanel)})
    w->setVisible(logShown);
  LogMemo->setVisible(!logShown);
  LogInstr->setVisible(Visible(LogMemo));
}

void SaveLogShowingError() {
  try {
    SaveLog(LogFolder);
  } catch (const std::exception &e) {
    plat::HandleException(e);
  }
}
