// The host's window functions (qv_host.h), found at run time so that the
// library also loads into a process that does not export them.
#pragma once

#include <cstdint>
#include <string>

namespace pvrsim {

bool PostCommand(std::uint32_t hwnd, std::uint32_t id, std::intptr_t result);
bool PostDeviceChange(std::uint32_t hwnd, std::uintptr_t event, const std::string &name);

} // namespace pvrsim
