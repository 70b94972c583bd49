// Event-loop waits that block for the next event instead of spinning.
#include "EventLoop.h"

#include "Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>
#include <thread>

namespace plat {
namespace {

std::atomic<bool> terminated{false};

// A single-shot timer whose only job is to wake a blocked event loop. One
// per nesting level of waits, made once and reused: a wait inside a handler
// that runs during another wait must not cut the outer one's timer short.
class WakeTimer {
public:
  explicit WakeTimer(double programMs) : timer_(Acquire()) {
    timer_->start(RealInterval(programMs));
  }
  ~WakeTimer() {
    timer_->stop();
    --Depth();
  }

private:
  static int &Depth() {
    static int depth = 0;
    return depth;
  }
  static QTimer *Acquire() {
    static std::vector<std::unique_ptr<QTimer>> timers;
    const int level = Depth()++;
    if (level >= static_cast<int>(timers.size())) {
      auto t = std::make_unique<QTimer>();
      t->setSingleShot(true);
      t->setTimerType(Qt::PreciseTimer);
      timers.push_back(std::move(t));
    }
    return timers[level].get();
  }
  QTimer *timer_;
};

} // namespace

void ProcessMessages() {
  if (QCoreApplication::instance())
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForMessages(double programMs) {
  if (!QCoreApplication::instance()) {
    SleepFor(programMs);
    return;
  }
  if (programMs <= 0)
    return ProcessMessages();
  WakeTimer wake(programMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool WaitUntil(const std::function<bool()> &done, double timeoutMs, double pollMs) {
  const std::uint32_t start = GetTickCount();
  bool result = done();
  while (!result) {
    double slice = pollMs > 0 ? pollMs : 1000.0;
    if (timeoutMs >= 0) {
      const double left = timeoutMs - static_cast<double>(GetTickCount() - start);
      if (left <= 0)
        break;
      slice = std::min(slice, left);
    }
    WaitForMessages(slice);
    result = done();
  }
  return result;
}

void SleepFor(double programMs) {
  const int real = RealInterval(programMs);
  if (real > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(real));
}

bool Terminated() { return terminated.load(); }

void Terminate() {
  terminated.store(true);
  if (QCoreApplication::instance())
    QCoreApplication::quit();
}

void ResetTerminated() { terminated.store(false); }

} // namespace plat
