// The one clock behind every wait, tick count and timer of the program.
//
// Program time normally runs at wall-clock speed. A test can make it run
// faster (SetClockSpeed) so that the fixed waits of the installer (5 s error
// holds, 3 s USB waits, 1 s pauses) take a fraction of that in real time,
// and can place the tick count near its 32-bit wrap or the time of day near
// midnight. Timers and event-loop waits scale their real intervals to match.
#pragma once

#include <QDateTime>

#include <cstdint>

namespace plat {

// Milliseconds of program time since an arbitrary start; wraps at 2^32.
std::uint32_t GetTickCount();

// The current time of day as a fraction of a day (0 <= t < 1), as the class
// library's Time does.
double TimeOfDay();

// The current local date and time in program time.
QDateTime Now();

// Makes program time run `factor` times as fast as real time (1 is normal).
// The tick count and the time of day keep their present values.
void SetClockSpeed(double factor);
double ClockSpeed();

// Test hooks: the tick count now reads `tick`; the time of day now reads
// `secondsSinceMidnight`. Both then advance at the clock's speed.
void SetTickCount(std::uint32_t tick);
void SetTimeOfDay(double secondsSinceMidnight);

// Real milliseconds that pass while `programMs` of program time pass
// (at least 1 for a positive interval).
int RealInterval(double programMs);

// Reads the clock speed from the environment variable QUORVALE_CLOCK_SPEED,
// if set; the program and test mains call it once at start.
void InitClockFromEnvironment();

} // namespace plat
