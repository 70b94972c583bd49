// Hidden message windows: a registry of 32-bit handles, each with a window
// procedure, and the Windows calls that reach them (SendMessage,
// PostMessage, SetTimer, KillTimer).
//
// Every window procedure runs on the GUI thread. PostMessage and
// PostDeviceChange may be called from any thread. An exception that leaves
// a window procedure goes to the application's exception handler
// (ErrorHandler.h), never to the sender and never through Qt's event loop.
#pragma once

#include "WinTypes.h"

#include <functional>
#include <string>

namespace plat {

using WindowProc = std::function<void(TMessage &)>;

// Creates a message window; never answers 0.
HWND AllocateHWnd(WindowProc proc);
// Destroys it with its timers; messages still queued for it are dropped.
void DeallocateHWnd(HWND wnd);
bool IsWindow(HWND wnd);

// Calls the window's procedure at once and answers its Result (0 when the
// window does not exist).
LRESULT SendMessage(HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam);

// Queues the message for the GUI thread; false when the window does not exist.
bool PostMessage(HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam);

// Queues WM_DEVICECHANGE with a device-interface broadcast naming `name`.
bool PostDeviceChange(HWND wnd, WPARAM event, const std::string &name);

// Starts (or restarts) timer `id` on the window: WM_TIMER with WParam = id
// every `elapseMs` of program time. False when the window does not exist or
// timers are unavailable (see SetTimersAvailable).
bool SetTimer(HWND wnd, WPARAM id, std::uint32_t elapseMs);
bool KillTimer(HWND wnd, WPARAM id);

// What the system does with a message nobody handles: nothing; answers 0.
LRESULT DefWindowProc(HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam);

// Test hook: while false, SetTimer refuses as a system out of timers would.
void SetTimersAvailable(bool available);

} // namespace plat
