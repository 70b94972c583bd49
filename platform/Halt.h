// Ending the process at once with an exit code (the class library's Halt),
// and a hook through which tests see the end without losing their process.
#pragma once

#include <functional>

namespace plat {

// Ends the process with `exitCode`: pending output is flushed and nothing
// else runs. While a hook is set, the hook is called instead and Halt
// returns; the caller must then treat the program as ended.
void Halt(int exitCode);

// Tests replace the process end: while set, Halt hands its code to `hook`.
// An empty function restores the real end.
using HaltHook = std::function<void(int exitCode)>;
void SetHaltHook(HaltHook hook);

} // namespace plat
