// A stand-in for the user of a demonstration run where nobody can click
// (a machine without a display): it starts the installer's window as the
// program does and clicks what the run waits for, as a user would: Start on
// the splash screen, Continue on the connection settings screen, the first
// offered further script, Yes to each question, OK on each message box
// (printing its text) and, once the run has ended, Close. When the settings
// screen comes back, the settings did not work and nobody is there to
// change them: it abandons the installation through the close question.
// Then it prints the log and ends, with exit status 1 when the run failed.
// It is not part of the installer: the program itself always waits for the
// user.
#include "QV7_0.h"

#include "Clock.h"
#include "ErrorHandler.h"
#include "Halt.h"
#include "Paths.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

void ClickLabel(QWidget *label) {
  const QPointF at(label->width() / 2.0, label->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(label, &press);
  QCoreApplication::sendEvent(label, &release);
}

class Player {
public:
  explicit Player(TMainForm &Form) : FForm(Form) {}

  // One look at the screen: acts on the first thing that waits for the user.
  void Play() {
    if (FForm.AYS->isVisible()) {
      FForm.AYS_Yes->click();  // only the player's own close request asks
      return;
    }
    if (FForm.StartLabel->isVisible()) {
      ClickLabel(FForm.StartLabel);
      return;
    }
    if (FForm.ContinueButton->isVisible()) {
      ContinueOrGiveUp();
      return;
    }
    for (QPushButton *button : {FForm.CfgButton, FForm.YesButton, FForm.CloseButton}) {
      if (button->isVisible()) {
        button->click();
        return;
      }
    }
  }

private:
  // The settings screen shows before the first attempt when no settings
  // were stored; it shows again after an attempt that failed, and stays
  // when its check refuses the settings. Either way they did not work.
  void ContinueOrGiveUp() {
    if (!FContinued && !CommsFailed) {
      FContinued = true;
      FForm.ContinueButton->click();
      return;
    }
    std::printf("The connection settings did not work: abandoning the installation\n");
    FForm.close();
  }

  TMainForm &FForm;
  bool FContinued = false;
};

// The log as the run saved it last; false when there is none.
bool PrintLog() {
  QFile log(plat::ToPosix(LogFileName(LogFolder)));
  if (!log.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "No log file %s\n", qPrintable(log.fileName()));
    return false;
  }
  const QByteArray bytes = log.readAll();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  plat::InitClockFromEnvironment();
  // An abandoned installation ends the process at once; the log it saved
  // is printed first.
  plat::SetHaltHook([](int code) {
    PrintLog();
    std::fflush(nullptr);
    std::_Exit(code);
  });
  // Every message box is read and acknowledged at once, as a user would.
  plat::SetMessageBoxSink([](const QString &text) { std::printf("Message box: %s\n", qPrintable(text)); });
  TMainForm form;
  Player player(form);
  QTimer looks;
  looks.setInterval(200);
  QObject::connect(&looks, &QTimer::timeout, &form, [&] { player.Play(); });
  looks.start();
  form.show();
  app.exec();

  const bool printed = PrintLog();
  return printed && !InstallFailed && !CommsFailed ? 0 : 1;
}
