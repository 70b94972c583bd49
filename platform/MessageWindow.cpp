// Hidden message windows over a handle registry and Qt's event queue.
#include "MessageWindow.h"

#include "Clock.h"
#include "ErrorHandler.h"
#include "qv_host.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace plat {
namespace {

// The registry lock does not cover `timers`: SetTimer, KillTimer and DeallocateHWnd change the map
// without it, so those calls must not overlap. The window owns the timers, keyed by id.
struct Window {
  WindowProc proc;
  std::map<WPARAM, QTimer *> timers;
};

struct Registry {
  std::mutex lock;                 // guards `windows` and `nextHandle`
  std::map<HWND, std::shared_ptr<Window>> windows;
  HWND nextHandle = 0x1000;
  QPointer<QObject> dispatcher;    // lives on the GUI thread; posted messages run in its context
  std::atomic<bool> timersAvailable{true};
};

Registry &Reg() {
  static Registry reg;
  return reg;
}

// The shared pointer keeps the window alive after the lock is released, even if it leaves the
// registry meanwhile.
std::shared_ptr<Window> Find(HWND wnd) {
  Registry &r = Reg();
  std::lock_guard guard(r.lock);
  const auto it = r.windows.find(wnd);
  return it == r.windows.end() ? nullptr : it->second;
}

// Builds the object on first use, and again if Qt has deleted it, since the QPointer then reads
// null. It is moved before it gets its parent because Qt refuses to move an object that has one.
QObject *Dispatcher() {
  Registry &r = Reg();
  std::lock_guard guard(r.lock);
  if (!r.dispatcher) {
    auto *obj = new QObject;
    if (QCoreApplication::instance()) {
      obj->moveToThread(QCoreApplication::instance()->thread());
      obj->setParent(QCoreApplication::instance());
    }
    r.dispatcher = obj;
  }
  return r.dispatcher;
}

// Runs the window's procedure; an exception ends in the application's
// handler, as it would leave a Windows window procedure.
LRESULT Deliver(HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // Find has released the lock by the time the procedure runs, so the procedure may itself send,
  // post, allocate or destroy; the mutex is not recursive.
  const std::shared_ptr<Window> w = Find(wnd);
  if (!w || !w->proc)
    return 0;
  const WindowProc proc = w->proc;  // the procedure may destroy its window
  TMessage m{msg, wParam, lParam, 0};
  try {
    proc(m);
  } catch (const std::exception &e) {
    HandleException(e);
  }
  return m.Result;
}

// The window is checked here and again in Deliver when the job runs, so one destroyed in between
// gets nothing although the post answered true.
bool Queue(HWND wnd, std::function<void()> job) {
  if (!Find(wnd))
    return false;
  QObject *target = Reg().dispatcher;
  if (!target)
    return false;
  // Queued even when the caller is on the GUI thread, so the job never runs inside the posting
  // call.
  return QMetaObject::invokeMethod(target, std::move(job), Qt::QueuedConnection);
}

} // namespace

HWND AllocateHWnd(WindowProc proc) {
  // Comes before the guard because Dispatcher takes the same lock. Queue never creates the
  // dispatcher and fails without one.
  Dispatcher();
  Registry &r = Reg();
  std::lock_guard guard(r.lock);
  // Counts up (0x1000, then 0x1001) instead of reusing freed handles, so a late message cannot
  // reach a newer window.
  const HWND h = r.nextHandle++;
  auto w = std::make_shared<Window>();
  w->proc = std::move(proc);
  r.windows[h] = std::move(w);
  return h;
}

void DeallocateHWnd(HWND wnd) {
  std::shared_ptr<Window> w;
  {
    Registry &r = Reg();
    std::lock_guard guard(r.lock);
    const auto it = r.windows.find(wnd);
    if (it == r.windows.end())
      return;
    w = it->second;
    r.windows.erase(it);
  }
  for (auto &[id, timer] : w->timers)
    delete timer;
  w->timers.clear();
}

bool IsWindow(HWND wnd) { return Find(wnd) != nullptr; }

LRESULT SendMessage(HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  return Deliver(wnd, msg, wParam, lParam);
}

bool PostMessage(HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  return Queue(wnd, [=] { Deliver(wnd, msg, wParam, lParam); });
}

bool PostDeviceChange(HWND wnd, WPARAM event, const std::string &name) {
  // The queued job shares this copy, which outlives the caller's string. The header lives only
  // during Deliver, so a procedure must copy what it wants to keep.
  auto copy = std::make_shared<std::string>(name);
  return Queue(wnd, [=] {
    DevBroadcastDeviceInterface header{sizeof(DevBroadcastDeviceInterface), DBT_DEVTYP_DEVICEINTERFACE, 0, copy->c_str()};
    Deliver(wnd, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&header));
  });
}

bool SetTimer(HWND wnd, WPARAM id, std::uint32_t elapseMs) {
  const std::shared_ptr<Window> w = Find(wnd);
  if (!w || !Reg().timersAvailable)
    return false;
  // A new id inserts a null pointer, filled below; a known id keeps its QTimer and connection, and
  // start() restarts it.
  QTimer *&timer = w->timers[id];
  if (!timer) {
    timer = new QTimer(Dispatcher());
    // Qt's coarse timers may fire up to 5 % early; a window timer never does.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, [wnd, id] { Deliver(wnd, WM_TIMER, id, 0); });
  }
  timer->start(RealInterval(std::max<std::uint32_t>(elapseMs, 1)));
  return true;
}

bool KillTimer(HWND wnd, WPARAM id) {
  const std::shared_ptr<Window> w = Find(wnd);
  if (!w)
    return false;
  const auto it = w->timers.find(id);
  if (it == w->timers.end())
    return false;
  delete it->second;
  w->timers.erase(it);
  return true;
}

LRESULT DefWindowProc(HWND, std::uint32_t, WPARAM, LPARAM) { return 0; }

// Only SetTimer reads the flag, so timers already running go on.
void SetTimersAvailable(bool available) { Reg().timersAvailable = available; }

} // namespace plat

extern "C" __attribute__((visibility("default"))) int QvHostPostMessage(uint32_t hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  return plat::PostMessage(hwnd, msg, wparam, lparam) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int QvHostPostDeviceChange(uint32_t hwnd, uintptr_t event, const char *interfaceName) {
  return plat::PostDeviceChange(hwnd, event, interfaceName ? interfaceName : "") ? 1 : 0;
}
