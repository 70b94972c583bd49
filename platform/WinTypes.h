// Windows-style scalar types, window-message numbers and the exception base
// that the rest of the program is written against.
#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace plat {

using HWND = std::uint32_t;       // a message window's handle; 0 is none
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr std::uint32_t WM_COMMAND = 0x0111;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_DEVICECHANGE = 0x0219;

constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr std::uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;

// The header of a device-change broadcast whose LParam points at it. The
// name is NUL-terminated and lives as long as the message is being handled.
struct DevBroadcastDeviceInterface {
  std::uint32_t dbcc_size;
  std::uint32_t dbcc_devicetype;
  std::uint32_t dbcc_reserved;
  const char *dbcc_name;
};

// A window message as a handler sees it; Result is what SendMessage returns.
struct TMessage {
  std::uint32_t Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

inline std::uint16_t LoWord(WPARAM v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

// The class library's base exception: a message text and nothing else.
class Exception : public std::exception {
public:
  explicit Exception(QString message)
      : Message(std::move(message)), Utf8(Message.toStdString()) {}
  const char *what() const noexcept override { return Utf8.c_str(); }
  QString Message;

private:
  std::string Utf8;
};

// Raised when a system resource (a timer, say) cannot be had.
class EOutOfResources : public Exception {
public:
  using Exception::Exception;
};

} // namespace plat
