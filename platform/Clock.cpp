// Program time: real time scaled by the clock speed, with movable origins.
#include "Clock.h"

#include <QTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace plat {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Program time is anchored at one real instant: at `realAnchor` the program's
// millisecond count read `programAnchorMs`. The wall-clock date is anchored
// the same way, so the time of day advances with the tick count.
struct ClockState {
  std::mutex lock;
  double speed = 1.0;
  SteadyClock::time_point realAnchor = SteadyClock::now();
  double programAnchorMs = 0;           // tick-count origin
  QDateTime wallAnchor = QDateTime::currentDateTime();
};

ClockState &State() {
  static ClockState state;
  return state;
}

double ElapsedProgramMs(const ClockState &s) {
  const auto realMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - s.realAnchor).count();
  return realMs * s.speed;
}

// Moves the anchors to now, so a change of speed or origin keeps continuity.
void Reanchor(ClockState &s) {
  const double elapsed = ElapsedProgramMs(s);
  s.programAnchorMs += elapsed;
  s.wallAnchor = s.wallAnchor.addMSecs(static_cast<qint64>(elapsed));
  s.realAnchor = SteadyClock::now();
}

} // namespace

std::uint32_t GetTickCount() {
  ClockState &s = State();
  std::lock_guard guard(s.lock);
  const double ms = s.programAnchorMs + ElapsedProgramMs(s);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms) & 0xFFFFFFFFu);
}

QDateTime Now() {
  ClockState &s = State();
  std::lock_guard guard(s.lock);
  return s.wallAnchor.addMSecs(static_cast<qint64>(ElapsedProgramMs(s)));
}

double TimeOfDay() {
  const QTime t = Now().time();
  return t.msecsSinceStartOfDay() / 86400000.0;
}

void SetClockSpeed(double factor) {
  ClockState &s = State();
  std::lock_guard guard(s.lock);
  Reanchor(s);
  s.speed = factor > 0 ? factor : 1.0;
}

double ClockSpeed() {
  ClockState &s = State();
  std::lock_guard guard(s.lock);
  return s.speed;
}

void SetTickCount(std::uint32_t tick) {
  ClockState &s = State();
  std::lock_guard guard(s.lock);
  Reanchor(s);
  s.programAnchorMs = tick;
}

void SetTimeOfDay(double secondsSinceMidnight) {
  ClockState &s = State();
  std::lock_guard guard(s.lock);
  Reanchor(s);
  const QDate today = s.wallAnchor.date();
  s.wallAnchor = QDateTime(today, QTime(0, 0)).addMSecs(static_cast<qint64>(secondsSinceMidnight * 1000.0));
}

int RealInterval(double programMs) {
  if (programMs <= 0)
    return 0;
  // Timers count in int milliseconds: longer intervals are held to the
  // longest they can count.
  const double real = std::min(std::ceil(programMs / ClockSpeed()), 2147483647.0);
  return std::max(1, static_cast<int>(real));
}

void InitClockFromEnvironment() {
  bool ok = false;
  const double speed = qEnvironmentVariable("QUORVALE_CLOCK_SPEED").toDouble(&ok);
  if (ok && speed > 0)
    SetClockSpeed(speed);
}

} // namespace plat
