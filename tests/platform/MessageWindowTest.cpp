// Message windows: send, post from other threads, timers, device changes.
#include "Clock.h"
#include "ErrorHandler.h"
#include "EventLoop.h"
#include "MessageWindow.h"
#include "qv_host.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Owns one window and keeps a copy of each message it gets. The procedure captures this, so a
// Recorder must stay where it was built and not be copied or moved.
struct Recorder {
  std::vector<plat::TMessage> got;
  std::string lastName;
  // Declared last because the procedure uses the two members above, which must exist before a
  // message can arrive.
  plat::HWND wnd = plat::AllocateHWnd([this](plat::TMessage &m) {
    got.push_back(m);
    // The name is copied while the message is being handled. The copy in got holds only the LParam
    // pointer, which the tests do not follow later.
    if (m.Msg == plat::WM_DEVICECHANGE)
      lastName = reinterpret_cast<const plat::DevBroadcastDeviceInterface *>(m.LParam)->dbcc_name;
    m.Result = 7;
  });
  ~Recorder() { plat::DeallocateHWnd(wnd); }
};

TEST(MessageWindow, SendCallsTheProcedureAtOnce) {
  Recorder r;
  // The 7 is the Result set by the procedure, so the call ran it to its end before returning. A
  // handle that belongs to no window gives 0 below.
  EXPECT_EQ(plat::SendMessage(r.wnd, plat::WM_COMMAND, 3000, 0), 7);
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0].WParam, 3000u);
  EXPECT_EQ(plat::SendMessage(0xDEAD, plat::WM_COMMAND, 1, 0), 0);
}

TEST(MessageWindow, PostFromAWorkerThreadArrivesOnTheGuiThread) {
  Recorder r;
  const std::thread::id gui = std::this_thread::get_id();
  std::thread::id seen;
  const plat::HWND wnd = plat::AllocateHWnd([&](plat::TMessage &m) { seen = std::this_thread::get_id(); });
  std::thread worker([&] {
    EXPECT_EQ(QvHostPostMessage(wnd, plat::WM_COMMAND, 4000, 1), 1);
    EXPECT_EQ(QvHostPostMessage(r.wnd, plat::WM_COMMAND, 4001, 1), 1);
  });
  // Both messages are already queued when the worker ends, and this thread handles them only
  // inside WaitUntil. The message for wnd was posted first, so seen is set by the time r has its
  // own.
  worker.join();
  EXPECT_TRUE(plat::WaitUntil([&] { return r.got.size() == 1; }, 2000));
  EXPECT_EQ(seen, gui);
  EXPECT_EQ(r.got[0].LParam, 1);
  plat::DeallocateHWnd(wnd);
  EXPECT_EQ(QvHostPostMessage(wnd, plat::WM_COMMAND, 4000, 1), 0);
}

TEST(MessageWindow, MessagesForADestroyedWindowAreDropped) {
  int calls = 0;
  const plat::HWND wnd = plat::AllocateHWnd([&](plat::TMessage &) { ++calls; });
  plat::PostMessage(wnd, plat::WM_COMMAND, 1, 0);
  // The message is still in the queue when its window goes. Handling messages afterwards must not
  // call the procedure.
  plat::DeallocateHWnd(wnd);
  plat::WaitForMessages(20);
  EXPECT_EQ(calls, 0);
}

TEST(MessageWindow, DeviceChangeCarriesTheInterfaceName) {
  Recorder r;
  std::thread([&] { QvHostPostDeviceChange(r.wnd, plat::DBT_DEVICEARRIVAL, "\\\\?\\usb#vid_11db&pid_1000"); }).join();
  ASSERT_TRUE(plat::WaitUntil([&] { return !r.got.empty(); }, 2000));
  EXPECT_EQ(r.got[0].Msg, plat::WM_DEVICECHANGE);
  EXPECT_EQ(r.got[0].WParam, plat::DBT_DEVICEARRIVAL);
  EXPECT_EQ(r.lastName, "\\\\?\\usb#vid_11db&pid_1000");
}

TEST(MessageWindow, TimerTicksUntilKilledAndCanBeRefused) {
  const double saved = plat::ClockSpeed();
  // At speed 20, 1000 ms of program time pass in 50 ms of real time.
  plat::SetClockSpeed(20);
  Recorder r;
  ASSERT_TRUE(plat::SetTimer(r.wnd, 1, 1000));
  EXPECT_TRUE(plat::WaitUntil([&] { return r.got.size() >= 2; }, 10000));
  EXPECT_EQ(r.got[0].Msg, plat::WM_TIMER);
  EXPECT_EQ(r.got[0].WParam, 1u);
  EXPECT_TRUE(plat::KillTimer(r.wnd, 1));
  // Counted after KillTimer, so the wait below, three timer periods long, must add nothing.
  const size_t ticks = r.got.size();
  plat::WaitForMessages(3000);
  EXPECT_EQ(r.got.size(), ticks);
  EXPECT_FALSE(plat::KillTimer(r.wnd, 1));
  plat::SetTimersAvailable(false);
  EXPECT_FALSE(plat::SetTimer(r.wnd, 1, 1000));
  plat::SetTimersAvailable(true);
  plat::SetClockSpeed(saved);
}

TEST(MessageWindow, ExceptionInAProcedureReachesTheApplicationHandler) {
  QString shown;
  plat::SetMessageBoxSink([&](const QString &t) { shown = t; });
  const plat::HWND wnd = plat::AllocateHWnd([](plat::TMessage &) { throw plat::Exception("Can not connect to Receiver."); });
  // The exception must not leave SendMessage; its text arrives at the message box sink instead.
  EXPECT_NO_THROW(plat::SendMessage(wnd, plat::WM_COMMAND, 3000, 0));
  EXPECT_EQ(shown, "Can not connect to Receiver.");
  plat::DeallocateHWnd(wnd);
  // The sink refers to the local variable shown, so it has to be removed before the test returns.
  plat::SetMessageBoxSink({});
}

} // namespace
