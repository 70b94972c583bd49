// The 25 entry points of the driver library, as the receiver's maker names
// them; each one hands over to the simulated receiver.
#include "tfdll.h"

#include "Bytes.h"
#include "Driver.h"

// Offers one copy's Driver object to the host as plain C functions, exported under unmangled names
// so that they can be looked up at run time. Calls that depend on a receiver load the state again,
// so a removal shows at the next call. Commands, notices and file tasks each go to their own
// member of the object TheDriver returns. InitDevice stops the watcher, so StartPnpNotice has to
// come after it.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

using namespace pvrsim;

namespace {

std::string Str(const char *s) { return s ? std::string(s) : std::string("(null)"); }

bool Identified(const char *what) {
  Log(what);
  const State s = CurrentState();
  // The receiver check comes first, so a call with nothing attached does not use up the fault.
  return !ServedDevices(s).empty() && !Injected(s, what);
}

int StartTask(const char *entry, const char *receiverPath, const char *localPath, std::uint32_t hwnd,
              std::uint32_t id, bool toReceiver) {
  Log(std::string(entry) + " " + Str(receiverPath) + " " + Str(localPath));
  const State s = CurrentState();
  // The "start" fault is tested last, so a call refused for its arguments or for want of a
  // receiver leaves it in place.
  if (!receiverPath || !localPath || !*localPath || ServedDevices(s).empty() || Injected(s, "start"))
    return 0;
  std::optional<std::string> onDisk = DiskPath(s, receiverPath);
  if (!onDisk)
    return 0;
  // Start takes source before target, hence the swap. A result of 1 means only that the worker
  // began; the outcome is posted to hwnd later. A task still running gives 0.
  return toReceiver ? TheDriver().Task.Start(localPath, *onDisk, hwnd, id)
                    : TheDriver().Task.Start(*onDisk, localPath, hwnd, id);
}

} // namespace

QV_EXPORT int InitDevice(void) {
  Log("InitDevice");
  MakeNewDisk(CurrentState().Disk);  // a receiver's new disk holds its top-level folders
  TheDriver().Notices.Stop();  // a new user: notices go nowhere until it asks
  TheDriver().Commands.Reset();
  return 1;
}

QV_EXPORT int DeviceArrival(const char *name) {
  Log("DeviceArrival " + Str(name));
  const std::set<std::string> served = ServedDevices(CurrentState());
  // A null name asks whether any served receiver is present; otherwise the text must match an
  // interface name exactly.
  return name ? served.count(name) != 0 : !served.empty();
}

QV_EXPORT int DeviceRemoval(const char *name) {
  Log("DeviceRemoval " + Str(name));
  // The name is only logged; the exchange is reset whichever device went.
  TheDriver().Commands.Reset();
  return 1;
}

QV_EXPORT int GetDeviceVidPid(uint32_t *vendorId, uint32_t *productId) {
  // Null pointers are refused before Identified runs, so such a call is neither logged nor able to
  // use up a fault.
  if (!vendorId || !productId || !Identified("GetDeviceVidPid"))
    return 0;
  *vendorId = kVendorId;
  *productId = kProductId;
  return 1;
}

QV_EXPORT int StartPnpNotice(uint32_t hwnd) {
  Log("StartPnpNotice");
  if (!CurrentState().Notify)
    return 0;
  TheDriver().Notices.Start(hwnd);
  return 1;
}

QV_EXPORT int TryDeviceOpen(void) {
  Log("TryDeviceOpen");
  // Unlike Identified, this consults no faults.
  return !ServedDevices(CurrentState()).empty();
}

QV_EXPORT int GetDeviceVersion(uint16_t *version) {
  if (!version || !Identified("GetDeviceVersion"))
    return 0;
  *version = CurrentState().Version;
  return 1;
}

QV_EXPORT int UsbWrite(const void *, uint32_t) { return 0; }

QV_EXPORT int UsbRead(void *buf, uint32_t max) {
  return TheDriver().Commands.Read(static_cast<std::uint8_t *>(buf), max);
}

QV_EXPORT int UsbCommandSend(uint32_t cmd, const void *data, uint32_t len) {
  return TheDriver().Commands.Send(cmd, static_cast<const std::uint8_t *>(data), len);
}

QV_EXPORT uint16_t GetCrc16(const void *data, uint32_t len) {
  return data ? Crc16(static_cast<const std::uint8_t *>(data), len) : 0;
}

QV_EXPORT uint16_t Get16bit(const void *p) { return Get16(static_cast<const std::uint8_t *>(p)); }
QV_EXPORT void Put16bit(void *p, uint16_t value) { Put16(static_cast<std::uint8_t *>(p), value); }
QV_EXPORT uint32_t Get24bit(const void *p) { return Get24(static_cast<const std::uint8_t *>(p)); }
QV_EXPORT void Put24bit(void *p, uint32_t value) { Put24(static_cast<std::uint8_t *>(p), value); }
QV_EXPORT uint32_t Get32bit(const void *p) { return Get32(static_cast<const std::uint8_t *>(p)); }
QV_EXPORT void Put32bit(void *p, uint32_t value) { Put32(static_cast<std::uint8_t *>(p), value); }

QV_EXPORT int ExtractMjd(uint16_t mjd, uint16_t *year, uint8_t *month, uint8_t *day, uint8_t *weekDay) {
  int y, m, d, w;
  // FromMjd fills all four locals, so the caller may pass null for any part it does not want.
  FromMjd(mjd, y, m, d, w);
  if (year)
    *year = static_cast<uint16_t>(y);
  if (month)
    *month = static_cast<uint8_t>(m);
  if (day)
    *day = static_cast<uint8_t>(d);
  if (weekDay)
    *weekDay = static_cast<uint8_t>(w);
  return 1;
}

QV_EXPORT uint16_t MakeMjd(uint16_t year, uint8_t month, uint8_t day) {
  return static_cast<uint16_t>(ToMjd(year, month, day));
}

QV_EXPORT int UsbTaskFileSend(const char *receiverDest, const char *localSource, uint32_t hwnd,
                              uint32_t id) {
  return StartTask("UsbTaskFileSend", receiverDest, localSource, hwnd, id, true);
}

// Resuming at a position is not simulated.
QV_EXPORT int UsbTaskFileSendPosi(const char *, const char *, uint32_t, uint32_t, uint64_t) { return 0; }

// Can read 100 before the temporary file is renamed, so the posted message marks the end, not this
// value.
QV_EXPORT int UsbTaskGetPercent(void) { return TheDriver().Task.Percent(); }

QV_EXPORT int UsbTaskCancel(void) {
  // Only sets a flag, which the copy notices at its next Pace; Start clears it for the next task.
  TheDriver().Task.Cancel();
  return 1;
}

QV_EXPORT int UsbTaskFileReceive(const char *localDest, const char *receiverSource, uint32_t hwnd,
                                 uint32_t id) {
  // The host passes the local path first here, whereas StartTask wants the receiver's path first.
  return StartTask("UsbTaskFileReceive", receiverSource, localDest, hwnd, id, false);
}

QV_EXPORT int UsbTaskFileReceivePosi(const char *, const char *, uint32_t, uint32_t, uint64_t) { return 0; }
