// The process end and its test hook.
#include "Halt.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace plat {

namespace {
HaltHook &Hook() {
  static HaltHook hook;
  return hook;
}
} // namespace

void Halt(int exitCode) {
  if (Hook()) {
    Hook()(exitCode);
    return;
  }
  // No destructors and no exit handlers: the window and its components are
  // still alive on the stack, as they are when a Windows process ends.
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

void SetHaltHook(HaltHook hook) { Hook() = std::move(hook); }

} // namespace plat
