// Binding the receiver's USB driver library at run time.
#include "tfdllex.h"

#include "DynLib.h"

#include <memory>

namespace tfdllex {

// Each variable takes its type from the function of the same name declared in tfdll.h. decltype
// does not evaluate its operand, so naming the function there needs no link to the library. All
// stay null until LoadTfDll fills them.
decltype(&::InitDevice) InitDevice = nullptr;
decltype(&::DeviceArrival) DeviceArrival = nullptr;
decltype(&::DeviceRemoval) DeviceRemoval = nullptr;
decltype(&::GetDeviceVidPid) GetDeviceVidPid = nullptr;
decltype(&::StartPnpNotice) StartPnpNotice = nullptr;
decltype(&::TryDeviceOpen) TryDeviceOpen = nullptr;
decltype(&::GetDeviceVersion) GetDeviceVersion = nullptr;
decltype(&::UsbWrite) UsbWrite = nullptr;
decltype(&::UsbRead) UsbRead = nullptr;
decltype(&::UsbCommandSend) UsbCommandSend = nullptr;
decltype(&::GetCrc16) GetCrc16 = nullptr;
decltype(&::Get16bit) Get16bit = nullptr;
decltype(&::Put16bit) Put16bit = nullptr;
decltype(&::Get24bit) Get24bit = nullptr;
decltype(&::Put24bit) Put24bit = nullptr;
decltype(&::Get32bit) Get32bit = nullptr;
decltype(&::Put32bit) Put32bit = nullptr;
decltype(&::ExtractMjd) ExtractMjd = nullptr;
decltype(&::MakeMjd) MakeMjd = nullptr;
decltype(&::UsbTaskFileSend) UsbTaskFileSend = nullptr;
decltype(&::UsbTaskFileSendPosi) UsbTaskFileSendPosi = nullptr;
decltype(&::UsbTaskGetPercent) UsbTaskGetPercent = nullptr;
decltype(&::UsbTaskCancel) UsbTaskCancel = nullptr;
decltype(&::UsbTaskFileReceive) UsbTaskFileReceive = nullptr;
decltype(&::UsbTaskFileReceivePosi) UsbTaskFileReceivePosi = nullptr;

} // namespace tfdllex

namespace {

// unique_ptr calls this only for a handle that is not null, so a failed load needs no special
// case.
struct LibraryCloser {
  void operator()(void *lib) const { plat::FreeLibrary(lib); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

// The bound library; freed at program end like the unit's finalization.
Library &Bound() {
  static Library lib;
  return lib;
}

// Kept apart from Bound(), because the reason must be readable just when no library is bound.
QString &LoadError() {
  static QString error;
  return error;
}

// One entry point: its name, its variable, and whether the program calls it.
struct EntryPoint {
  // Looked up in the library exactly as written here.
  const char *Name;
  void **Variable;
  // When true, a library without this entry point is refused; when false, the variable may stay
  // null.
  bool Called;
};

// Lets variables of different function types share one table column, so that one loop can fill or
// clear them all.
template <class F> void **Slot(F &variable) { return reinterpret_cast<void **>(&variable); }

// In the order the entry points are looked up.
const EntryPoint kEntryPoints[] = {
    {"InitDevice", Slot(tfdllex::InitDevice), true},
    {"DeviceArrival", Slot(tfdllex::DeviceArrival), true},
    {"DeviceRemoval", Slot(tfdllex::DeviceRemoval), true},
    {"GetDeviceVidPid", Slot(tfdllex::GetDeviceVidPid), true},
    {"StartPnpNotice", Slot(tfdllex::StartPnpNotice), true},
    {"TryDeviceOpen", Slot(tfdllex::TryDeviceOpen), true},
    {"GetDeviceVersion", Slot(tfdllex::GetDeviceVersion), true},
    {"UsbWrite", Slot(tfdllex::UsbWrite), false},
    {"UsbRead", Slot(tfdllex::UsbRead), true},
    {"UsbCommandSend", Slot(tfdllex::UsbCommandSend), true},
    {"GetCrc16", Slot(tfdllex::GetCrc16), true},
    {"Get16bit", Slot(tfdllex::Get16bit), true},
    {"Put16bit", Slot(tfdllex::Put16bit), true},
    {"Get24bit", Slot(tfdllex::Get24bit), false},
    {"Put24bit", Slot(tfdllex::Put24bit), false},
    {"Get32bit", Slot(tfdllex::Get32bit), true},
    {"Put32bit", Slot(tfdllex::Put32bit), false},
    {"ExtractMjd", Slot(tfdllex::ExtractMjd), true},
    {"MakeMjd", Slot(tfdllex::MakeMjd), false},
    {"UsbTaskFileSend", Slot(tfdllex::UsbTaskFileSend), true},
    {"UsbTaskFileSendPosi", Slot(tfdllex::UsbTaskFileSendPosi), false},
    {"UsbTaskGetPercent", Slot(tfdllex::UsbTaskGetPercent), true},
    {"UsbTaskCancel", Slot(tfdllex::UsbTaskCancel), false},
    {"UsbTaskFileReceive", Slot(tfdllex::UsbTaskFileReceive), true},
    {"UsbTaskFileReceivePosi", Slot(tfdllex::UsbTaskFileReceivePosi), false},
};

// Needed after a refused load as well as on release: in both cases the variables would otherwise
// point into a library that is being freed.
void ClearEntryPoints() {
  for (const EntryPoint &e : kEntryPoints)
    *e.Variable = nullptr;
}

// Looks every entry point up; the name of the first called one missing, or "".
QString ResolveEntryPoints(void *lib) {
  QString missing;
  // Goes on after a miss, so every variable is written from this library. If UsbRead and GetCrc16
  // are both missing, the answer is "UsbRead", whose row comes first.
  for (const EntryPoint &e : kEntryPoints) {
    *e.Variable = plat::GetProcAddress(lib, e.Name);
    if (!*e.Variable && e.Called && missing.isEmpty())
      missing = e.Name;
  }
  return missing;
}

} // namespace

// The old library goes before the new one is tried, so a failed load leaves nothing bound; the
// earlier library does not come back.
void LoadTfDll(const QString &Name) {
  if (TfDllLoaded())
    UnloadTfDll();
  LoadError().clear();
  // Held locally until every check has passed: an early return frees the library by itself.
  Library lib(plat::LoadLibrary(Name));
  if (!lib) {
    LoadError() = Name + " could not be loaded";
    return;
  }
  const QString missing = ResolveEntryPoints(lib.get());
  if (!missing.isEmpty()) {
    // The entry points that were found lead into the library that this return frees.
    ClearEntryPoints();
    LoadError() = Name + " lacks the entry point " + missing;
    return;
  }
  // Only now does TfDllLoaded turn true, with every called entry point filled.
  Bound() = std::move(lib);
}

// The variables are emptied before the library is freed, so none is left pointing at unloaded
// code.
void UnloadTfDll(bool TaskMayRun) {
  ClearEntryPoints();
  if (TaskMayRun)
    (void)Bound().release();  // deliberately never freed: see the header
  // release() has given up the handle without freeing it, so after a TaskMayRun release this finds
  // nothing to free.
  Bound().reset();
}

bool TfDllLoaded() { return Bound() != nullptr; }

QString TfDllLoadError() { return LoadError(); }
