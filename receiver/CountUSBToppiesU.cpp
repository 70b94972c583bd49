// The census of attached receivers over the device set-up interface.
#include "CountUSBToppiesU.h"

#include "qv_setupapi.h"

#include "DynLib.h"

#include <QByteArray>

#include <memory>

namespace {

struct LibraryCloser {
  void operator()(void *lib) const { plat::FreeLibrary(lib); }
};

// The set-up interface, bound as a whole: the library and all five entry
// points, or nothing. Once bound it stays loaded.
struct SetupApi {
  // Owns the loaded library; the pointers below are valid only as long as it is held.
  std::unique_ptr<void, LibraryCloser> Library;
  // The types come from the declared prototypes, so a call through a pointer is checked like a
  // direct one.
  decltype(&::SetupDiGetClassDevsA) GetClassDevs = nullptr;
  decltype(&::SetupDiEnumDeviceInterfaces) EnumDeviceInterfaces = nullptr;
  decltype(&::SetupDiEnumDeviceInfo) EnumDeviceInfo = nullptr;
  decltype(&::SetupDiGetDeviceRegistryPropertyA) GetDeviceRegistryProperty = nullptr;
  decltype(&::SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList = nullptr;
};

QString &LibraryName() {
  static QString name = "SetupApi.dll";
  return name;
}

// Null until a binding has fully succeeded, which is how LoadSetupApi knows whether to load.
std::unique_ptr<SetupApi> &Binding() {
  static std::unique_ptr<SetupApi> api;
  return api;
}

template <class F> bool Resolve(void *lib, const char *name, F &variable) {
  variable = reinterpret_cast<F>(plat::GetProcAddress(lib, name));
  return variable != nullptr;
}

// A failed attempt is not remembered: the local object releases the library on return, and the
// next call tries again from the start.
const SetupApi *LoadSetupApi() {
  if (Binding())
    return Binding().get();
  auto api = std::make_unique<SetupApi>();
  api->Library.reset(plat::LoadLibrary(LibraryName()));
  void *lib = api->Library.get();
  if (!lib || !Resolve(lib, "SetupDiGetClassDevsA", api->GetClassDevs) ||
      !Resolve(lib, "SetupDiEnumDeviceInterfaces", api->EnumDeviceInterfaces) ||
      !Resolve(lib, "SetupDiEnumDeviceInfo", api->EnumDeviceInfo) ||
      !Resolve(lib, "SetupDiGetDeviceRegistryPropertyA", api->GetDeviceRegistryProperty) ||
      !Resolve(lib, "SetupDiDestroyDeviceInfoList", api->DestroyDeviceInfoList))
    return nullptr;
  Binding() = std::move(api);
  return Binding().get();
}

const QvGuid kUsbDeviceInterface = QV_GUID_DEVINTERFACE_USB_DEVICE;

// Device i's description, up to its first NUL; false when it cannot be read.
bool ReadDescription(const SetupApi &api, HDEVINFO set, SP_DEVINFO_DATA &info, QByteArray &desc) {
  // The first call passes no buffer and serves only to learn the size in bytes. Its result is
  // ignored, since the second call decides whether the description can be read.
  std::uint32_t size = 0;
  api.GetDeviceRegistryProperty(set, &info, SPDRP_DEVICEDESC, nullptr, nullptr, 0, &size);
  QByteArray buffer(static_cast<int>(size), '\0');
  if (!api.GetDeviceRegistryProperty(set, &info, SPDRP_DEVICEDESC, nullptr,
                                     reinterpret_cast<std::uint8_t *>(buffer.data()), size, nullptr))
    return false;
  // The scan is bounded by size, so a value without a NUL is taken whole; five bytes holding "abc"
  // and two NULs give a length of 3.
  desc = QByteArray(buffer.constData(), static_cast<int>(qstrnlen(buffer.constData(), size)));
  return true;
}

// The order of the tests decides, not the order in the text: "Topfield winusb TfBulk" counts once,
// as TfBulk.
void CountDescription(const QByteArray &desc, int &TfBulk, int &LibUsb, int &WinUsb) {
  if (!desc.contains("Topfield"))
    return;
  if (desc.contains("TfBulk"))
    ++TfBulk;
  else if (desc.contains("LibUsb "))
    ++LibUsb;
  else if (desc.contains("winusb"))
    ++WinUsb;
}

} // namespace

void CountUSBToppies(int &TfBulk, int &LibUsb, int &WinUsb) {
  // Zeroed before anything can fail, so the early returns below leave defined counts.
  TfBulk = LibUsb = WinUsb = 0;
  const SetupApi *api = LoadSetupApi();
  if (!api)
    return;
  HDEVINFO set = api->GetClassDevs(&kUsbDeviceInterface, nullptr, 0, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  // Failure is recognised in both forms, a null set and the invalid handle value; neither is
  // passed on to be destroyed.
  if (!set || set == QV_INVALID_HANDLE_VALUE)
    return;
  // The loop has no bound of its own; it ends when an enumeration call answers false for index i,
  // as it does past the last item.
  for (std::uint32_t i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA iface{};
    // The interface requires the structure's size to be filled in before the call and rejects the
    // structure otherwise.
    iface.cbSize = sizeof iface;
    if (!api->EnumDeviceInterfaces(set, nullptr, &kUsbDeviceInterface, i, &iface))
      break;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    if (!api->EnumDeviceInfo(set, i, &info))
      break;
    QByteArray desc;
    // Leaves by break rather than return, so that the device set is still released after the loop.
    if (!ReadDescription(*api, set, info, desc))
      break;
    CountDescription(desc, TfBulk, LibUsb, WinUsb);
  }
  api->DestroyDeviceInfoList(set);
}

bool SetupApiAvailable() { return LoadSetupApi() != nullptr; }

// Dropping the binding also unloads the library, so a pointer obtained earlier from LoadSetupApi
// must not be used after this.
void SetSetupApiLibraryName(const QString &Name) {
  LibraryName() = Name;
  Binding().reset();
}
