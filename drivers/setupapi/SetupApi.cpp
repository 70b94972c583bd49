// The device set-up interface stand-in ("SetupApi.dll"): the devices of the
// simulated receiver's control file, with Windows-like descriptions, as the
// present members of the USB device interface class.
#include "qv_setupapi.h"

#include "PvrSimControl.h"

#include <cstring>
#include <string>
#include <vector>

// Gives the functions unmangled names and keeps them exported even when the library is built with
// hidden visibility.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A device information set: the descriptions of the devices present when
// it was made.
struct DeviceSet {
  // Copied when the set is made, so indexes stay valid for its lifetime even if the control file
  // changes during an enumeration.
  std::vector<std::string> Descriptions;
  int DescFailAt = -1;
};

const QvGuid kUsbDevice = QV_GUID_DEVINTERFACE_USB_DEVICE;

// A bytewise comparison works because QvGuid has no padding: 4 + 2 + 2 + 8 bytes.
bool SameGuid(const QvGuid *g) { return g && std::memcmp(g, &kUsbDevice, sizeof kUsbDevice) == 0; }

// Maps both "no set" values to null, so callers test once. Any other value is taken for a
// DeviceSet, so it must come from SetupDiGetClassDevsA and not be destroyed yet.
DeviceSet *AsSet(HDEVINFO set) {
  return set && set != QV_INVALID_HANDLE_VALUE ? static_cast<DeviceSet *>(set) : nullptr;
}

void Log(const std::string &line) { pvrsim::AppendLog(pvrsim::StateFile(), "SetupApi.dll " + line); }

} // namespace

// A control file that cannot be read leaves a default State, which yields an empty set, not an
// invalid handle. Devices that have not arrived yet give an empty set too. The caller owns the
// result and frees it with SetupDiDestroyDeviceInfoList.
QV_EXPORT HDEVINFO SetupDiGetClassDevsA(const QvGuid *classGuid, const char *, uint32_t, uint32_t flags) {
  Log("SetupDiGetClassDevsA");
  pvrsim::State s;
  pvrsim::Load(pvrsim::StateFile(), s);
  if (!s.ClassSet || !SameGuid(classGuid) || flags != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE))
    return QV_INVALID_HANDLE_VALUE;
  auto *set = new DeviceSet;
  set->DescFailAt = s.DescFailAt;
  if (pvrsim::DevicesPresent(s))
    for (const pvrsim::Device &d : s.Devices)
      set->Descriptions.push_back(pvrsim::DescriptionOf(d));
  return set;
}

// An index equal to the number of devices answers 0, which ends a caller's counting loop.
QV_EXPORT int SetupDiEnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA *, const QvGuid *classGuid,
                                          uint32_t index, SP_DEVICE_INTERFACE_DATA *data) {
  DeviceSet *s = AsSet(set);
  if (!s || !data || data->cbSize != sizeof *data || !SameGuid(classGuid) ||
      index >= s->Descriptions.size())
    return 0;
  data->InterfaceClassGuid = kUsbDevice;
  data->Flags = 1;  // SPINT_ACTIVE
  return 1;
}

QV_EXPORT int SetupDiEnumDeviceInfo(HDEVINFO set, uint32_t index, SP_DEVINFO_DATA *data) {
  DeviceSet *s = AsSet(set);
  if (!s || !data || data->cbSize != sizeof *data || index >= s->Descriptions.size())
    return 0;
  // DevInst carries the index to SetupDiGetDeviceRegistryPropertyA, which finds the description by
  // it.
  data->DevInst = index;
  return 1;
}

QV_EXPORT int SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA *devInfo, uint32_t property,
                                                uint32_t *regType, uint8_t *buffer, uint32_t bufferSize,
                                                uint32_t *requiredSize) {
  DeviceSet *s = AsSet(set);
  if (!s || !devInfo || devInfo->DevInst >= s->Descriptions.size() || property != SPDRP_DEVICEDESC)
    return 0;
  const std::string &desc = s->Descriptions[devInfo->DevInst];
  // The size counts the closing NUL and is reported before the buffer is checked, so a first call
  // without a buffer fails but tells how much to allocate: "Topfield USB PVR" needs 17.
  const uint32_t needed = static_cast<uint32_t>(desc.size() + 1);
  if (requiredSize)
    *requiredSize = needed;
  if (regType)
    *regType = 1;  // REG_SZ
  // The injected failure comes after the size is reported, so it also strikes a caller whose
  // buffer is large enough. The default -1 matches no index.
  if (!buffer || bufferSize < needed || static_cast<int>(devInfo->DevInst) == s->DescFailAt)
    return 0;
  std::memcpy(buffer, desc.c_str(), needed);
  return 1;
}

QV_EXPORT int SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  Log("SetupDiDestroyDeviceInfoList");
  DeviceSet *s = AsSet(set);
  delete s;
  return s != nullptr;
}
