// The class library's timer component: an OnTimer event every Interval
// milliseconds of program time while Enabled, on the GUI thread.
#pragma once

#include "Component.h"
#include "WinTypes.h"

#include <QObject>

#include <cstdint>

namespace plat {

// Runs on a hidden message window's WM_TIMER (MessageWindow.h), so it
// follows the program clock (Clock.h) and tests can speed it up. The timer
// runs only while it is enabled, its interval is not 0 and OnTimer is
// assigned; changing any of the three restarts it with a full interval.
// Starting it raises EOutOfResources ("Not enough timers available") when
// the system has no timer to give. An exception that leaves OnTimer goes to
// the application's exception handler.
class TTimer : public QObject {
public:
  explicit TTimer(QObject *owner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  std::uint32_t Interval() const { return FInterval; }
  void SetInterval(std::uint32_t value);
  const TNotifyEvent &OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent value);

private:
  void UpdateTimer();
  void WndProc(TMessage &msg);

  HWND FWindowHandle = 0;
  bool FEnabled = true;
  std::uint32_t FInterval = 1000;
  TNotifyEvent FOnTimer;
};

} // namespace plat
