// The ends of a run: the wrap-up with its result text, the close question
// with its Yes (the abort) and No, the Close button, and closing the window.
#include "QV7_0_p.h"

#include "ShortStrUtils.h"

#include "My_RuzorWrap.h"
#include "RuzorWrap_Utils.h"

#include "EventLoop.h"
#include "Halt.h"
#include "HttpClient.h"
#include "IoResult.h"

#include <QProgressBar>
#include <QPushButton>

void TMainForm::ShutDown(QObject *Sender, bool &CanClose) {
  AYS->move((Width() - AYS->width()) / 2, (Height() - AYS->height()) / 2);
  AYS->show();
  AYS->raise();
  // While the run goes on the window stays, and the panel asks.
  CanClose = Visible(CloseButton);
  SaveLogShowingError();
}

void TMainForm::DoReturn(QObject *Sender) { AYS->hide(); }

void TMainForm::DoClose(QObject *Sender) { close(); }

namespace {

// The wrapper and the HTTP component are each released once: the
// reference is cleared before the object goes, and every later step finds
// it empty.
void ReleaseRuzor() {
  if (Ruzor == nullptr)
    return;
  Ruzor->CloseRuzorConnection();
  FreeAndNilObj(Ruzor);
}

void StopHttp() {
  if (Http != nullptr)
    Http->Stop();
}

} // namespace

void TMainForm::WrapUp() {
  if (Connected && Ruzor != nullptr)
    Ruzor->CloseRuzorConnection();
  StopHttp();
  FreeAndNilObj(Http);
  InstProgressBarPanel->hide();
  // To the front.
  SetStayOnTop(true);
  plat::ProcessMessages();
  SetStayOnTop(false);
  if (plat::IOResult() != 0)
    ReportMsg(4, QStringLiteral("IO failure detected in \"WrapUp\""));
  InstProgressBar1->hide();
  InstProgressBar2->hide();
  ShowTextFile(WorkDir + (CommsFailed || InstallFailed ? ErrorTxtFile : SuccessTxtFile));
  CloseButton->show();
  WriteIni();
  if (FinalCleanUp) {
    ClearSourceDir();
    CleanMainDir();
  }
  SaveLogShowingError();
}

void AbortInstall() {
  plat::WaitUntil([] { return StartupDone; });
  ReleaseRuzor();
  StopHttp();
  Pause(0.1, true);
  FreeAndNilObj(Http);
  Aborting = true;
  TMainForm *f = MainForm;
  FreeAndNilObj(f->ProgressLabel1);
  FreeAndNilObj(f->HelpLabel);
  FreeAndNilObj(f->Memo);
  // During the run the close query refuses and asks again; after it the
  // window closes.
  f->close();
  plat::Halt(1);
}

void TMainForm::DoAbort(QObject *Sender) {
  if (!Aborting)
    AbortInstall();
}

void TMainForm::DoWrapUp(QObject *Sender, TCloseAction &Action) {
  WriteIni();
  SaveLogShowingError();
  plat::WaitUntil([] { return StartupDone; });
  ReleaseRuzor();
  StopHttp();
}
