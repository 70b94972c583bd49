// The USB receiver component: construction, device detection, identity
// reads with retries, arrival and removal, the polling timer, and messages
// that are not its own.
#include "ReceiverFixture.h"

#include "MessageWindow.h"
#include "tfdllex.h"

namespace {

// Records which of the component's events fired, in order.
struct Events {
  // The handlers capture this object's address, so it must not be copied or moved and has to live
  // as long as events can fire.
  explicit Events(TTopfieldReceiver &r) {
    r.OnBeforeNotifyDevice = [this](QObject *) { Seen << "before"; };
    r.OnTryNotifyDevice = [this](QObject *) { Seen << "try"; };
    r.OnAfterNotifyDevice = [this](QObject *) { Seen << "after"; };
    r.OnDeviceRemoved = [this](QObject *) { Seen << "removed"; };
    r.OnAfterCopyFile = [this](QObject *) { Seen << "copied"; };
    r.OnCopyFileFailed = [this](QObject *) { Seen << "copy failed"; };
  }
  QStringList Seen;
};

TEST_F(ReceiverTest, AMissingLibraryIsReportedOnlyWhenDetectionStarts) {
  // The default name has to be set before the receiver is constructed, because the constructor
  // already tries to load the library.
  SetDefaultDllName("NoSuchDriver.DLL");
  TTopfieldReceiver r;
  EXPECT_FALSE(r.DllLoaded());
  try {
    r.StartDeviceNotification();
    FAIL() << "no exception";
  } catch (const EPvrError &e) {
    // The exception is caught by hand because its code and message are both checked, not just its
    // type.
    EXPECT_EQ(e.ErrorCode, errDllNotFound);
    EXPECT_EQ(e.Message, "NoSuchDriver.DLLnot found.");
  }
}

TEST_F(ReceiverTest, AnEmptyDefaultNameBecomesTFDLL) {
  SetDefaultDllName("");
  TTopfieldReceiver r;
  EXPECT_EQ(r.NameOfDLL(), "TFDLL.DLL");
  // The replacement is written back to the default itself, not only to this receiver's name.
  EXPECT_EQ(DefaultDllName(), "TFDLL.DLL");
  EXPECT_TRUE(r.DllLoaded());
}

TEST_F(ReceiverTest, AcceptedNotificationsConnectBeforeStartReturns) {
  Pvr.Attach({"winusb"});
  Pvr.Change([](pvrsim::State &s) { s.Version = 0x0123; });
  TTopfieldReceiver r;
  Events ev(r);
  r.StartDeviceNotification();
  // No events are handled between the start and this check, so the connection must have been made
  // inside the call.
  EXPECT_TRUE(r.Connected());
  EXPECT_EQ(ev.Seen, QStringList({"before", "after"}));
  EXPECT_EQ(r.VendorID(), 0x11DBu);
  EXPECT_EQ(r.ProductID(), 0x1000u);
  EXPECT_EQ(r.DeviceVersion(), 0x0123);
  try {
    r.StartDeviceNotification();
    FAIL() << "no exception";
  } catch (const EPvrError &e) {
    EXPECT_EQ(e.ErrorCode, errAlreadyStarted);
    EXPECT_EQ(e.Message, "Device notification is already started.");
  }
}

TEST_F(ReceiverTest, IdentityReadsRetryWhileConnected) {
  struct Case {
    const char *what;
    std::uint8_t retry;
    int failures;
    bool connects;
    int attempts;
  };
  // The retry value counts extra attempts, so 3 allows four reads in all, and reading stops at the
  // first success. Three failures still connect on the fourth read; four use up every attempt.
  const Case cases[] = {
      {"no retry, first read fails", 0, 1, false, 1},
      {"first read succeeds", 3, 0, true, 1},
      {"fourth read succeeds", 3, 3, true, 4},
      {"all four reads fail", 3, 4, false, 4},
  };
  Pvr.Attach({"winusb"});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The boxes and the log are shared by all rows, so both are emptied before each one to keep
    // the counts separate.
    Boxes.clear();
    Pvr.ClearLog();
    if (c.failures)
      Pvr.AddFault("GetDeviceVidPid", 0, c.failures);
    TTopfieldReceiver r;
    r.SetAttemptRetry(c.retry);
    r.StartDeviceNotification();
    EXPECT_EQ(r.Connected(), c.connects);
    EXPECT_EQ(Pvr.CountLog("GetDeviceVidPid"), c.attempts);
    if (c.connects)
      continue;
    EXPECT_EQ(Boxes, QStringList({"Can not connect to Receiver."}));
    EXPECT_EQ(r.VendorID(), 0u);
    EXPECT_EQ(r.ProductID(), 0u);
    EXPECT_EQ(r.DeviceVersion(), 0);
    EXPECT_EQ(Pvr.CountLog("GetDeviceVersion"), 0) << "the version is read only after the ids";
    Pvr.Change([](pvrsim::State &s) { s.Faults.clear(); });
  }
}

TEST_F(ReceiverTest, AFailedVersionReadFailsTheConnection) {
  Pvr.Attach({"winusb"});
  Pvr.AddFault("GetDeviceVersion");
  TTopfieldReceiver r;
  r.StartDeviceNotification();
  EXPECT_FALSE(r.Connected());
  // The ids had been read successfully by then; they are zeroed again so that a failed connection
  // leaves no partial identity.
  EXPECT_EQ(r.VendorID(), 0u);
  EXPECT_EQ(Boxes, QStringList({"Can not connect to Receiver."}));
}

TEST_F(ReceiverTest, DeclinedNotificationsPollUntilTheReceiverArrives) {
  // With notifications declined, the start fires "try" instead of "after" and goes over to polling
  // with the timer.
  Pvr.Change([](pvrsim::State &s) { s.Notify = false; });
  TTopfieldReceiver r;
  Events ev(r);
  r.StartDeviceNotification();
  EXPECT_EQ(ev.Seen, QStringList({"before", "try"}));
  EXPECT_FALSE(r.Connected());
  // Waiting for a second attempt shows that the timer repeats and that this is not just one try at
  // the start.
  EXPECT_TRUE(WaitFor([&] { return Pvr.CountLog("TryDeviceOpen") >= 2; })) << "the timer does not poll";
  Pvr.Attach({"xp"});
  EXPECT_TRUE(WaitFor([&] { return r.Connected(); }));
  EXPECT_EQ(ev.Seen.last(), "after");
  // Connected: the timer stops.
  const int polls = Pvr.CountLog("TryDeviceOpen");
  // The condition is never true, so this handles events for the full 3 s, giving a timer that was
  // still running time to raise the count.
  plat::WaitUntil([] { return false; }, 3000);
  EXPECT_EQ(Pvr.CountLog("TryDeviceOpen"), polls);
}

TEST_F(ReceiverTest, AnArrivalAfterADelayConnectsThroughItsNotification) {
  Pvr.Attach({"winusb"});
  // The device becomes reachable 150 ms from now, so the identity reads made during the start find
  // nothing and the box appears. The later arrival must then connect without a second start.
  Pvr.Change([](pvrsim::State &s) { s.ArriveAtMs = pvrsim::NowMs() + 150; });
  TTopfieldReceiver r;
  r.StartDeviceNotification();
  EXPECT_FALSE(r.Connected());
  EXPECT_EQ(Boxes, QStringList({"Can not connect to Receiver."})) << "nothing answered at the start";
  EXPECT_TRUE(WaitFor([&] { return r.Connected(); }));
  EXPECT_EQ(r.VendorID(), 0x11DBu);
}

TEST_F(ReceiverTest, ARemovalIsHandledBeforeTheLibraryHearsOfItThenPollingReconnects) {
  auto r = Connected();
  Events ev(*r);
  int libraryToldFirst = -1;
  // This replaces the handler Events had installed. It notes how often the library had been told
  // by then: 0 is the wanted answer, and -1 would mean the handler never ran.
  r->OnDeviceRemoved = [&](QObject *) { libraryToldFirst = Pvr.CountLog("DeviceRemoval"); };
  Pvr.Detach();
  EXPECT_TRUE(WaitFor([&] { return !r->Connected(); }));
  EXPECT_EQ(libraryToldFirst, 0);
  EXPECT_TRUE(WaitFor([&] { return Pvr.CountLog("DeviceRemoval") == 1; }));
  EXPECT_EQ(r->VendorID(), 0u);
  // Nothing restarts detection here; polling begun by the removal has to find the receiver again.
  Pvr.Attach({"winusb"});
  EXPECT_TRUE(WaitFor([&] { return r->Connected(); }));
}

TEST_F(ReceiverTest, ARemovalOfAnUnknownDeviceStillDisconnects) {
  auto r = Connected();
  Events ev(*r);
  // The device path matches no attached receiver, so the removal must disconnect without comparing
  // it with the connected device.
  plat::PostDeviceChange(r->Handle(), plat::DBT_DEVICEREMOVECOMPLETE, "\\\\?\\USB#VID_0000&PID_0000#X");
  EXPECT_TRUE(WaitFor([&] { return !ev.Seen.isEmpty(); }));
  EXPECT_EQ(ev.Seen, QStringList({"removed"}));
  EXPECT_FALSE(r->Connected());
}

TEST_F(ReceiverTest, NoTimerForPollingIsAnOutOfResourcesError) {
  Pvr.Change([](pvrsim::State &s) { s.Notify = false; });
  // Declined notifications make the start depend on a timer, so with none to be had the exception
  // leaves StartDeviceNotification itself.
  plat::SetTimersAvailable(false);
  {
    TTopfieldReceiver r;
    EXPECT_THROW(r.StartDeviceNotification(), plat::EOutOfResources);
  }

  // Raised in the removal handler, it ends in the application's message box.
  Pvr.Change([](pvrsim::State &s) { s.Notify = true; });
  auto connected = Connected();
  Events ev(*connected);
  plat::PostDeviceChange(connected->Handle(), plat::DBT_DEVICEREMOVECOMPLETE, "x");
  EXPECT_TRUE(WaitFor([&] { return !Boxes.isEmpty(); }));
  EXPECT_EQ(Boxes, QStringList({"Not enough timers available"}));
  // The removed event fires even though starting the timer failed.
  EXPECT_EQ(ev.Seen, QStringList({"removed"}));
}

TEST_F(ReceiverTest, ARemovalWhilePollingStartsNoSecondTimer) {
  Pvr.Change([](pvrsim::State &s) { s.Notify = false; });
  TTopfieldReceiver r;
  r.StartDeviceNotification();
  plat::SetTimersAvailable(false);  // a second timer would now fail loudly
  plat::PostDeviceChange(r.Handle(), plat::DBT_DEVICEREMOVECOMPLETE, "x");
  // Once the library has been told, the removal has been handled, so an attempt at a second timer
  // would have had its chance to raise a box.
  EXPECT_TRUE(WaitFor([&] { return Pvr.CountLog("DeviceRemoval") == 1; }));
  EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join("|").toStdString();
}

TEST_F(ReceiverTest, MessagesThatAreNotItsOwnGoToTheDefaultProcedure) {
  auto r = Connected();
  Events ev(*r);
  struct Case {
    const char *what;
    std::uint32_t msg;
    plat::WPARAM wParam;
    plat::LPARAM lParam;
  };
  // The 3 marks a type other than a device interface. The message carries a pointer to this local,
  // which works because SendMessage returns only after the message is handled.
  plat::DevBroadcastDeviceInterface otherType{sizeof otherType, 3, 0, "x"};
  const Case cases[] = {
      {"a send's completion while no transfer runs", plat::WM_COMMAND, idFileSent, 1},
      {"a receive's completion while no transfer runs", plat::WM_COMMAND, idFileReceived, 1},
      {"another command", plat::WM_COMMAND, 1234, 1},
      {"another timer", plat::WM_TIMER, 7, 0},
      {"a device change without a broadcast", plat::WM_DEVICECHANGE, plat::DBT_DEVICEARRIVAL, 0},
      {"a removal of another device type", plat::WM_DEVICECHANGE, plat::DBT_DEVICEREMOVECOMPLETE,
       reinterpret_cast<plat::LPARAM>(&otherType)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plat::SendMessage(r->Handle(), c.msg, c.wParam, c.lParam), 0);
  }
  // The transfer completions in particular must fire neither "copied" nor "copy failed" when no
  // copy is running.
  EXPECT_TRUE(ev.Seen.isEmpty());
  EXPECT_TRUE(r->Connected());
}

TEST_F(ReceiverTest, DestroyingTheComponentUnbindsTheLibrary) {
  {
    // The inner block ends the receiver's life, so the check after it sees the state its
    // destructor left.
    auto r = Connected();
    EXPECT_TRUE(TfDllLoaded());
  }
  EXPECT_FALSE(TfDllLoaded());
}

} // namespace
