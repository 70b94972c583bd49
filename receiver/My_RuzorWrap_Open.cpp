// The receiver wrapper's connection: closing it, the FTP keep-alive and
// releasing the USB receiver.
#include "My_RuzorWrap.h"

#include "RuzorFTP.h"
#include "RuzorWrap_Utils.h"
#include "TopfieldReceiver.h"

#include "Clock.h"
#include "Timer.h"

#include <exception>

bool TRuzorWrapper::CloseRuzorConnection() {
  if (!FConnected)
    return true;
  try {
    if (FConnectionMode == cmUSB && FReceiver) {
      FReceiver->SetTurboMode(false);  // turbo off while the receiver is still attached
      ReleaseReceiver();
    } else if (FConnectionMode == cmFTP) {
      FRuzorFTP->CloseComms();  // the FTP objects stay for the next attempt
    }
    FConnected = false;
    ReportProgress(mlMain, QStringLiteral("Closed Ruzor Connection"));
    plat::Fire(SendDisConnectedMsg, this);
  } catch (const std::exception &) {
    ReportProgress(mlError, QStringLiteral("Error: Close connection exception failure"));
    return false;
  }
  return true;
}

// Sends "REST 0" once no FTP operation has run for a whole interval. The
// keep-alive itself does not count as activity.
void TRuzorWrapper::KeepAliveTimerTick(QObject *Sender) {
  FKeepAliveTimer->SetEnabled(false);
  // A tick left over from an FTP connection that has since closed (or was
  // followed by a USB one) has nothing to keep alive.
  if (!FConnected || FConnectionMode != cmFTP)
    return;
  const std::uint32_t Idle = plat::GetTickCount() - FRuzorFTP->LastActivity();
  if (Idle < FKeepAliveTimer->Interval() || FRuzorFTP->KeepConnectionAlive()) {
    FKeepAliveTimer->SetEnabled(true);
    return;
  }
  plat::Fire(SendDisConnectedMsg, this);
  ReportProgress(mlError, QStringLiteral("FTP connection has dropped out"));
}

// Unbinds the receiver's events first, so that nothing it does while it
// goes reaches the wrapper.
void TRuzorWrapper::ReleaseReceiver() {
  if (!FReceiver)
    return;
  FReceiver->OnBeforeNotifyDevice = nullptr;
  FReceiver->OnTryNotifyDevice = nullptr;
  FReceiver->OnAfterNotifyDevice = nullptr;
  FReceiver->OnAfterCopyFile = nullptr;
  FReceiver->OnCopyFileFailed = nullptr;
  FReceiver->OnDeviceRemoved = nullptr;
  FreeAndNilObj(FReceiver);
}
