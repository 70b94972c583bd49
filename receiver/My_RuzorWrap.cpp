// The receiver wrapper component: construction, destruction and its
// levelled messages, help texts and device events.
#include "My_RuzorWrap.h"

#include "RuzorFTP.h"
#include "RuzorWrap_Utils.h"

#include "EventLoop.h"
#include "FileSys.h"
#include "FtpClient.h"
#include "Timer.h"

TRuzorWrapper::TRuzorWrapper(QObject *Owner) : QObject(Owner) {
  // The timer belongs to the owner, as the window's other components do;
  // it runs only while an FTP connection asks for keep-alives.
  FKeepAliveTimer = new plat::TTimer(Owner);
  FKeepAliveTimer->SetEnabled(false);
  FKeepAliveTimer->SetOnTimer([this](QObject *Sender) { KeepAliveTimerTick(Sender); });
  // A staging file an earlier run left behind must not be taken for this
  // run's.
  FTempFileName = StagingFileName();
  if (!FTempFileName.isEmpty())
    plat::DeleteFile(FTempFileName);
}

TRuzorWrapper::~TRuzorWrapper() {
  if (plat::TTimer *Timer = FKeepAliveTimer) {
    Timer->SetEnabled(false);
    FKeepAliveTimer = nullptr;
    delete Timer;
  }
  // Nothing that follows may reach the owner's handlers.
  ShowProgressMsg = nullptr;
  ShowHelpMsg = nullptr;
  ShowLogMsg = nullptr;
  SendConnectedMsg = nullptr;
  SendDisConnectedMsg = nullptr;
  CloseRuzorConnection();
  ReleaseReceiver();
  FreeAndNilObj(FRuzorFTP);
  FreeAndNilObj(FFTPClient);
  FFileList.clear();
  FLogMemo = nullptr;
  FProgressMsg.clear();
  FHelpMsg.clear();
}

void TRuzorWrapper::SetLogMemo(QPlainTextEdit *Value) {
  // The guarded pointer is the memo's free notification: it turns null
  // when the memo is destroyed.
  if (Value == FLogMemo)
    return;
  FLogMemo = Value;
}

void TRuzorWrapper::AddLogLine(int Level, const QString &Text) {
  if (!FLogMemo)
    return;
  const int Tabs = Level >= mlError && Level <= mlDebug ? Level - 1 : 0;
  FLogMemo->appendPlainText(QString(Tabs, '\t') + Text);
}

void TRuzorWrapper::ReportProgress(int Level, const QString &Text) {
  if (Level <= FProgressReportFilter) {
    FProgressMsg = QString::number(Level) + QStringLiteral(": ") + FProgressIdentifier + Text;
    plat::Fire(ShowProgressMsg, this);
  }
  AddLogLine(Level, FProgressIdentifier + Text);
}

void TRuzorWrapper::ShowHelp(const QString &Text) {
  FHelpMsg = Text;
  plat::ProcessMessages();
  plat::Fire(ShowHelpMsg, this);
  plat::ProcessMessages();
}

void TRuzorWrapper::DeviceConnected() {
  plat::Fire(SendConnectedMsg, this);
  plat::ProcessMessages();
}

void TRuzorWrapper::DeviceDisconnected() {
  plat::Fire(SendDisConnectedMsg, this);
  plat::ProcessMessages();
}
