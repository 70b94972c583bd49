// Program entry.
#include "Clock.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  plat::InitClockFromEnvironment();
  return 0;
}
