// Reaching the host's window functions through the process's symbol table.
#include "Host.h"

#include "qv_host.h"

#include <dlfcn.h>

namespace pvrsim {

namespace {
// Posts messages to the host's window through functions looked up by name in the running process.
constexpr std::uint32_t kWmCommand = 0x0111;

template <class F> F *Resolve(const char *name) {
  return reinterpret_cast<F *>(::dlsym(RTLD_DEFAULT, name));
}
} // namespace

bool PostCommand(std::uint32_t hwnd, std::uint32_t id, std::intptr_t result) {
  // Looked up once, on the first call; if the process has no such function, the null is kept and
  // each call returns false.
  static auto *post = Resolve<decltype(QvHostPostMessage)>("QvHostPostMessage");
  return post && post(hwnd, kWmCommand, id, result) != 0;
}

bool PostDeviceChange(std::uint32_t hwnd, std::uintptr_t event, const std::string &name) {
  static auto *post = Resolve<decltype(QvHostPostDeviceChange)>("QvHostPostDeviceChange");
  return post && post(hwnd, event, name.c_str()) != 0;
}

} // namespace pvrsim
