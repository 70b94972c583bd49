// The timer component on a hidden message window.
#include "Timer.h"

#include "MessageWindow.h"

namespace plat {

namespace {
constexpr WPARAM kTimerId = 1;
}

TTimer::TTimer(QObject *owner) : QObject(owner) {
  // No timer starts here: FEnabled begins true, but there is no handler until SetOnTimer assigns
  // one.
  FWindowHandle = AllocateHWnd([this](TMessage &msg) { WndProc(msg); });
}

TTimer::~TTimer() {
  // With FEnabled false UpdateTimer kills the timer and returns before its throw; this has to
  // happen while the window still exists.
  FEnabled = false;
  UpdateTimer();
  DeallocateHWnd(FWindowHandle);
}

void TTimer::SetEnabled(bool value) {
  if (value == FEnabled)
    return;
  FEnabled = value;
  UpdateTimer();
}

void TTimer::SetInterval(std::uint32_t value) {
  if (value == FInterval)
    return;
  FInterval = value;
  UpdateTimer();
}

// Has no equality check, so assigning the same handler again also restarts the interval.
void TTimer::SetOnTimer(TNotifyEvent value) {
  FOnTimer = std::move(value);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  // Killed first, so the early return below leaves the timer stopped.
  KillTimer(FWindowHandle, kTimerId);
  if (FInterval == 0 || !FEnabled || !FOnTimer)
    return;
  if (!SetTimer(FWindowHandle, kTimerId, FInterval))
    throw EOutOfResources(QStringLiteral("Not enough timers available"));
}

void TTimer::WndProc(TMessage &msg) {
  if (msg.Msg != WM_TIMER) {
    msg.Result = DefWindowProc(FWindowHandle, msg.Msg, msg.WParam, msg.LParam);
    return;
  }
  // A timer stopped while its message was queued fires no more.
  if (FEnabled)
    Fire(FOnTimer, this);
}

} // namespace plat
