// GoogleTest entry that runs every test inside a QApplication (offscreen
// unless a display is asked for).
#include "Clock.h"
#include "PvrSimControl.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Tests never touch the user's own key for protected settings values.
  if (qEnvironmentVariableIsEmpty("QUORVALE_CONFIG_DIR"))
    qputenv("QUORVALE_CONFIG_DIR", QUORVALE_BINARY_DIR_AT_BUILD "/test-config");
  // Each test program gets a temporary folder of its own: the receiver's
  // staging file has a fixed name in the user's folder there, and test
  // programs run side by side.
  QTemporaryDir temp;
  if (temp.isValid())
    qputenv("TMPDIR", temp.path().toLocal8Bit());
  // The simulated receiver's control file is named once, before any thread
  // runs: the driver libraries' threads must never see the environment
  // change. Each test's SimulatedPvr fills that one file afresh.
  qputenv(pvrsim::kStateFileVariable, QFile::encodeName(temp.filePath("pvr.state")));
  QApplication app(argc, argv);
  plat::InitClockFromEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
