// What the USB receiver tests share: a fresh simulated receiver, captured
// message boxes, a fast clock for the one-second polling timer, and a
// component connected through the named driver library.
#pragma once

#include "TopfieldReceiver.h"

#include "Clock.h"
#include "ErrorHandler.h"
#include "EventLoop.h"
#include "MessageWindow.h"
#include "SimulatedPvr.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class ReceiverTest : public ::testing::Test {
protected:
  ReceiverTest() : SavedSpeed(plat::ClockSpeed()) {
    plat::SetClockSpeed(20);
    plat::SetMessageBoxSink([this](const QString &text) { Boxes << text; });
    SetDefaultDllName("TFDLL.DLL");
  }
  ~ReceiverTest() override {
    plat::SetMessageBoxSink({});
    plat::SetTimersAvailable(true);
    plat::SetClockSpeed(SavedSpeed);
  }

  // Handles events until `done` or `realMs` of real time.
  static bool WaitFor(const std::function<bool()> &done, double realMs = 3000) {
    return plat::WaitUntil(done, realMs * plat::ClockSpeed(), 5 * plat::ClockSpeed());
  }

  // A component with notifications accepted and a receiver attached.
  std::unique_ptr<TTopfieldReceiver> Connected(const char *kind = "winusb") {
    Pvr.Attach({kind});
    auto r = std::make_unique<TTopfieldReceiver>();
    r->StartDeviceNotification();
    EXPECT_TRUE(r->Connected());
    return r;
  }

  testsupport::SimulatedPvr Pvr;
  QStringList Boxes;

private:
  double SavedSpeed;
};
