// The binding to the receiver's USB driver library: loading it by name, its
// 25 entry points as process-wide function variables, and releasing it.
//
// At most one library is bound at a time, on the window thread. A library
// that lacks one of the entry points the program calls is refused as a
// whole (TfDllLoaded stays false and TfDllLoadError names the entry point),
// so no code ever calls through an empty variable. The eight entry points
// that are only looked up may stay empty.
#pragma once

#include "tfdll.h"

#include <QString>

namespace tfdllex {

extern decltype(&::InitDevice) InitDevice;
extern decltype(&::DeviceArrival) DeviceArrival;
extern decltype(&::DeviceRemoval) DeviceRemoval;
extern decltype(&::GetDeviceVidPid) GetDeviceVidPid;
extern decltype(&::StartPnpNotice) StartPnpNotice;
extern decltype(&::TryDeviceOpen) TryDeviceOpen;
extern decltype(&::GetDeviceVersion) GetDeviceVersion;
extern decltype(&::UsbWrite) UsbWrite;
extern decltype(&::UsbRead) UsbRead;
extern decltype(&::UsbCommandSend) UsbCommandSend;
extern decltype(&::GetCrc16) GetCrc16;
extern decltype(&::Get16bit) Get16bit;
extern decltype(&::Put16bit) Put16bit;
extern decltype(&::Get24bit) Get24bit;
extern decltype(&::Put24bit) Put24bit;
extern decltype(&::Get32bit) Get32bit;
extern decltype(&::Put32bit) Put32bit;
extern decltype(&::ExtractMjd) ExtractMjd;
extern decltype(&::MakeMjd) MakeMjd;
extern decltype(&::UsbTaskFileSend) UsbTaskFileSend;
extern decltype(&::UsbTaskFileSendPosi) UsbTaskFileSendPosi;
extern decltype(&::UsbTaskGetPercent) UsbTaskGetPercent;
extern decltype(&::UsbTaskCancel) UsbTaskCancel;
extern decltype(&::UsbTaskFileReceive) UsbTaskFileReceive;
extern decltype(&::UsbTaskFileReceivePosi) UsbTaskFileReceivePosi;

} // namespace tfdllex

// Binds the library `Name`, loaded by the bare name (the program's folder
// first); a library bound before is released first. Raises nothing: a
// failure shows as TfDllLoaded false.
void LoadTfDll(const QString &Name);

// Releases the bound library and empties every entry point; harmless when
// nothing is bound. With `TaskMayRun` the library stays loaded for the rest
// of the process (its entry points are still emptied): a transfer task that
// it may still be running must not lose its code under it.
void UnloadTfDll(bool TaskMayRun = false);

bool TfDllLoaded();

// Why the last LoadTfDll failed ("" after a success): the library could not
// be loaded, or the first called entry point it lacks.
QString TfDllLoadError();
