// A stand-in for the user of a demonstration run where nobody can click
// (a machine without a display): it starts the installer's window as the
// program does and clicks what the run waits for, as a user would: Start on
// the splash screen, Continue on the connection settings screen, Yes to
// each question and, once the run has ended, Close. Then it prints the log.
// It is not part of the installer: the program itself always waits for the
// user.
#include "QV7_0.h"

#include "Clock.h"
#include "Paths.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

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

// One look at the window: clicks the first thing that waits for a click.
void Play(TMainForm &form) {
  if (form.StartLabel->isVisible()) {
    ClickLabel(form.StartLabel);
    return;
  }
  for (QPushButton *button : {form.ContinueButton, form.YesButton, form.CloseButton}) {
    if (button->isVisible()) {
      button->click();
      return;
    }
  }
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  plat::InitClockFromEnvironment();
  TMainForm form;
  QTimer player;
  player.setInterval(200);
  QObject::connect(&player, &QTimer::timeout, &form, [&form] { Play(form); });
  player.start();
  form.show();
  app.exec();

  QFile log(plat::ToPosix(LogFileName(LogFolder)));
  if (!log.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "No log file %s\n", qPrintable(log.fileName()));
    return 1;
  }
  std::fwrite(log.readAll().constData(), 1, static_cast<size_t>(log.size()), stdout);
  return 0;
}
