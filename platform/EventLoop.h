// Waiting while the window stays alive: processing pending events, and
// blocking for the next event (never spinning) until a condition or a
// deadline in program time.
#pragma once

#include <functional>

namespace plat {

// Handles every event that is pending now, then returns.
void ProcessMessages();

// Blocks until at least one event has been handled or `programMs` of program
// time have passed, whichever comes first, handling what arrives meanwhile.
void WaitForMessages(double programMs);

// Handles events until `done()` answers true or, when `timeoutMs` is not
// negative, that much program time has passed. Blocks between events; when
// `pollMs` is positive `done()` is also asked at least that often, for
// conditions that change without an event (a polled percentage). Answers
// what `done()` answered last.
bool WaitUntil(const std::function<bool()> &done, double timeoutMs = -1,
               double pollMs = 0);

// Sleeps the calling thread for `programMs` of program time without
// handling events.
void SleepFor(double programMs);

// True once the application has been asked to terminate.
bool Terminated();
// Asks the application to terminate (the class library's Terminate).
void Terminate();
// Clears the terminate request again (tests that run several sessions).
void ResetTerminated();

} // namespace plat
