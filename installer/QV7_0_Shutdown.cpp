// The ends of a run: the close question with its Yes and No, the Close
// button, and closing the window.
#include "QV7_0_p.h"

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
