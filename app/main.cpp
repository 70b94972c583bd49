// The program entry: the application, the main window, the message loop.
#include "QV7_0.h"

#include "Clock.h"

#include <QApplication>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  plat::InitClockFromEnvironment();
  TMainForm form;  // sets MainForm while it is being created
  form.show();
  app.exec();
  // The abort ends the process earlier, with exit code 1.
  return 0;
}
