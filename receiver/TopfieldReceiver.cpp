// The USB receiver component: construction, the hidden window and its
// message handlers, the polling timer and the connection state machine.
#include "TopfieldReceiver.h"

#include "TopfieldReceiver_p.h"
#include "tfdllex.h"

#include "ErrorHandler.h"
#include "MessageWindow.h"

#include <thread>

using namespace topfield;

// Turns timer ticks, device broadcasts and the library's task endings into changes of one
// connection state, handled through messages to a hidden window. StartDeviceNotification opens the
// cycle: an arrival stops the timer and identifies the receiver, and a removal drops the identity
// and starts the timer again. A transfer keeps four locks from its start until it ends or is
// abandoned. FCopying marks that they are held and is cleared before they are released, so a late
// message cannot release them twice.
EPvrError::EPvrError(int ErrorCode, const QString &Msg) : plat::Exception(Msg), ErrorCode(ErrorCode) {}

namespace {
// A function-local static is built on first use, so the name can be set even while other static
// objects are still being initialised.
QString &DefaultName() {
  static QString name;
  return name;
}
} // namespace

const QString &DefaultDllName() { return DefaultName(); }
void SetDefaultDllName(const QString &Name) { DefaultName() = Name; }

TTopfieldReceiver::TTopfieldReceiver(QObject *AOwner)
    : QObject(AOwner), FReplyBuf(new std::uint8_t[kReplyBufferSize]()) {
  // The fallback is written back to the shared default, so DefaultDllName() returns it from here
  // on.
  if (DefaultName().isEmpty())
    DefaultName() = "TFDLL.DLL";
  FNameOfDLL = DefaultName();
  LoadTfDll(FNameOfDLL);
  FDllLoaded = TfDllLoaded();
  AllocateHandle();
  InitDriver();
}

TTopfieldReceiver::~TTopfieldReceiver() {
  StopPollingTimer();
  // The locks must be free before the members go: destroying a mutex that is still held is
  // undefined behaviour.
  if (FCopying)
    AbandonTransfer();
  DeallocateHandle();
  // FTaskRunning is passed rather than FCopying, which AbandonTransfer has cleared although the
  // library's task may still be running.
  UnloadTfDll(FTaskRunning);
}

void TTopfieldReceiver::SetAttemptRetry(std::uint8_t Value) {
  std::lock_guard<std::recursive_mutex> lock(FDeviceLock);
  FAttemptRetry = Value;
}

void TTopfieldReceiver::InitDriver() {
  if (FDllLoaded)
    tfdllex::InitDevice();
}

// The window's handler captures this, so the window must not outlive the component; the destructor
// destroys it through DeallocateHandle.
void TTopfieldReceiver::AllocateHandle() {
  if (!FHandle)
    FHandle = plat::AllocateHWnd([this](plat::TMessage &m) { MainWndProc(m); });
}

void TTopfieldReceiver::DeallocateHandle() {
  if (!FHandle)
    return;
  plat::DeallocateHWnd(FHandle);
  FHandle = 0;
}

bool TTopfieldReceiver::ReadVidPid(std::uint32_t &VendorID, std::uint32_t &ProductID) {
  VendorID = ProductID = 0;
  if (!FConnected)
    return false;
  std::lock_guard<std::recursive_mutex> lock(FDeviceLock);
  // The library writes into locals, so a failed read leaves both results at 0 even if it filled in
  // one of them.
  std::uint32_t vid = 0, pid = 0;
  const bool ok = RetryWhileConnected(FConnected, FAttemptRetry,
                                      [&] { return tfdllex::GetDeviceVidPid(&vid, &pid) != 0; });
  if (ok) {
    VendorID = vid;
    ProductID = pid;
  }
  return ok;
}

bool TTopfieldReceiver::ReadVersion(std::uint16_t &Version) {
  Version = 0;
  if (!FConnected)
    return false;
  std::lock_guard<std::recursive_mutex> lock(FDeviceLock);
  std::uint16_t version = 0;
  const bool ok = RetryWhileConnected(FConnected, FAttemptRetry,
                                      [&] { return tfdllex::GetDeviceVersion(&version) != 0; });
  if (ok)
    Version = version;
  return ok;
}

void TTopfieldReceiver::StartDeviceNotification() {
  if (!FDllLoaded)
    throw EPvrError(errDllNotFound, FNameOfDLL + "not found.");
  if (!FHandle)
    throw EPvrError(6, "Handle is not assigned.");
  if (FNotifying)
    throw EPvrError(errAlreadyStarted, "Device notification is already started.");
  plat::Fire(OnBeforeNotifyDevice, this);
  const bool notifies = tfdllex::StartPnpNotice(FHandle) != 0;
  // Stays set when the polling timer cannot be had, so a second call then raises
  // errAlreadyStarted.
  FNotifying = true;
  if (notifies) {
    // A receiver that was attached before the start may cause no broadcast, so an arrival is tried
    // at once.
    plat::SendMessage(FHandle, plat::WM_COMMAND, idDeviceArrived, 0);
    return;
  }
  plat::Fire(OnTryNotifyDevice, this);
  StartPollingTimer();
}

void TTopfieldReceiver::StartPollingTimer() {
  if (FTimerID != 0)
    return;
  FTimerID = 1;
  if (!plat::SetTimer(FHandle, FTimerID, FTimerInterval)) {
    // Without this reset a later call would take the timer as running and return without polling.
    FTimerID = 0;
    throw plat::EOutOfResources("Not enough timers available");
  }
}

void TTopfieldReceiver::StopPollingTimer() {
  if (FTimerID == 0)
    return;
  plat::KillTimer(FHandle, FTimerID);
  FTimerID = 0;
}

// An exception must not travel through the system's message dispatch, so a std::exception from a
// handler ends here. Code that sends idDeviceArrived therefore does not see a failed
// identification as an exception.
void TTopfieldReceiver::MainWndProc(plat::TMessage &Message) {
  try {
    WndProc(Message);
  } catch (const std::exception &e) {
    plat::HandleException(e);
  }
}

void TTopfieldReceiver::WndProc(plat::TMessage &Message) {
  switch (Message.Msg) {
  case plat::WM_DEVICECHANGE:
    WMDeviceChange(Message);
    return;
  case plat::WM_COMMAND:
    WMCommand(Message);
    return;
  case plat::WM_TIMER:
    WMTimer(Message);
    return;
  default:
    DefaultHandler(Message);
  }
}

void TTopfieldReceiver::DefaultHandler(plat::TMessage &Message) {
  Message.Result = plat::DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TTopfieldReceiver::WMTimer(plat::TMessage &Message) {
  // KillTimer leaves a WM_TIMER that is already queued; with FTimerID at 0 such a late tick does
  // not try the device.
  if (FTimerID == 0 || Message.WParam != FTimerID) {
    DefaultHandler(Message);
    return;
  }
  if (tfdllex::TryDeviceOpen() && tfdllex::DeviceArrival(nullptr))
    plat::SendMessage(FHandle, plat::WM_COMMAND, idDeviceArrived, 0);
  Message.Result = 0;
}

void TTopfieldReceiver::WMDeviceChange(plat::TMessage &Message) {
  // Some device events carry no data, so LParam can be 0. The device type is tested before
  // dbcc_name is used, because only the interface form of the broadcast has that field.
  const auto *header = reinterpret_cast<const plat::DevBroadcastDeviceInterface *>(Message.LParam);
  const bool known = Message.WParam == plat::DBT_DEVICEARRIVAL || Message.WParam == plat::DBT_DEVICEREMOVECOMPLETE;
  if (!header || header->dbcc_devicetype != plat::DBT_DEVTYP_DEVICEINTERFACE || !known) {
    DefaultHandler(Message);
    return;
  }
  Message.Result = 1;
  if (Message.WParam == plat::DBT_DEVICEARRIVAL) {
    if (tfdllex::DeviceArrival(header->dbcc_name))
      plat::SendMessage(FHandle, plat::WM_COMMAND, idDeviceArrived, 0);
    return;
  }
  // Whichever device went, the receiver is given up before the library
  // hears of it.
  plat::SendMessage(FHandle, plat::WM_COMMAND, idDeviceRemoved, 0);
  tfdllex::DeviceRemoval(header->dbcc_name);
}

void TTopfieldReceiver::WMCommand(plat::TMessage &Message) {
  switch (plat::LoWord(Message.WParam)) {
  case idDeviceArrived:
    DeviceArrived(Message);
    return;
  case idDeviceRemoved:
    DeviceRemoved(Message);
    return;
  case idFileSent:
  case idFileReceived:
    TransferEnded(Message);
    return;
  default:
    DefaultHandler(Message);
  }
}

void TTopfieldReceiver::DeviceArrived(plat::TMessage &Message) {
  FConnected = true;  // the identity reads need it
  StopPollingTimer();
  const bool identified = ReadVidPid(FVendorID, FProductID) && ReadVersion(FDeviceVersion);
  // Either read can fail after the other succeeded, for example IDs without a version, so the
  // whole identity is cleared before the throw.
  if (!identified) {
    FVendorID = FProductID = 0;
    FDeviceVersion = 0;
    if (FCopying)
      AbandonTransfer();
    FConnected = false;
    throw EPvrError(errNotConnected, "Can not connect to Receiver.");
  }
  SetTurboMode(FTurboMode);  // the stored setting goes to the receiver again
  Message.Result = 1;
  plat::Fire(OnAfterNotifyDevice, this);
}

void TTopfieldReceiver::DeviceRemoved(plat::TMessage &Message) {
  // State is cleared before OnDeviceRemoved fires, so its handlers already find the component
  // disconnected and without an identity.
  FConnected = false;
  FVendorID = FProductID = 0;
  FDeviceVersion = 0;
  // A transfer under way can no longer complete as far as this component
  // is concerned: its locks are released here, and its late completion
  // message finds no transfer.
  if (FCopying)
    AbandonTransfer();
  plat::Fire(OnDeviceRemoved, this);
  // Polling starts here even if the library accepted device notifications, so a returning receiver
  // can be found either way.
  StartPollingTimer();
  Message.Result = 1;
}

void TTopfieldReceiver::TransferEnded(plat::TMessage &Message) {
  FTaskRunning = false;  // the library's task is over, whoever waited for it
  if (!FCopying) {
    DefaultHandler(Message);
    return;
  }
  // The transfer is fully closed before the event fires, so a handler can start the next copy
  // without its new state being overwritten here.
  FCopying = false;
  LeaveTransferLocks();
  // Only an LParam of 1 counts as success; any other value fires OnCopyFileFailed.
  plat::Fire(Message.LParam == 1 ? OnAfterCopyFile : OnCopyFileFailed, this);
  Message.Result = 1;
}

// Always in this order, here and wherever two of them are taken
// (DeleteFile: the device lock, then the delete lock), so that no two
// threads can wait for each other.
void TTopfieldReceiver::EnterTransferLocks() {
  FDeviceLock.lock();
  FDeleteLock.lock();
  FDirLock.lock();
  FTransferLock.lock();
}

// Must run on the thread that called EnterTransferLocks, since a recursive mutex can be unlocked
// only by its owner, and once for each time it was entered.
void TTopfieldReceiver::LeaveTransferLocks() {
  FTransferLock.unlock();
  FDirLock.unlock();
  FDeleteLock.unlock();
  FDeviceLock.unlock();
}

// Leaves FTaskRunning alone, because nothing here stops the library's task; its completion message
// clears the flag.
void TTopfieldReceiver::AbandonTransfer() {
  FCopying = false;
  LeaveTransferLocks();
}

bool TTopfieldReceiver::LocksFree() const {
  bool free = true;
  // A recursive mutex lets its owner lock it again, so a probe on the calling thread would miss
  // locks that this thread holds itself.
  std::thread probe([&] {
    for (std::recursive_mutex *m : {&FDeviceLock, &FDeleteLock, &FDirLock, &FTransferLock}) {
      if (!m->try_lock()) {
        free = false;
        continue;
      }
      m->unlock();
    }
  });
  probe.join();
  return free;
}
